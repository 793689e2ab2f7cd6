#pragma once

#include "system/theme/custom_themes.h"

#include <QWidget>

// One line of plain text that ends in an ellipsis when it does not fit; only then does it offer
// the whole text as its tooltip. Measured when its width or text changes, not while painting.
class EllipsisText : public QWidget {
    Q_OBJECT
public:
    explicit EllipsisText(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTextColor(const QColor &color);
    // The text in one of the theme's colour roles, read at every drawing (follows theme changes);
    // the primary text colour when neither this nor a fixed colour is set.
    void setTextRole(QColor CustomThemes::*role);
    bool isCut() const { return m_cut; }
    QString shownText() const { return m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void measure();

    QString m_text;
    QString m_shown;
    QColor m_color;
    QColor CustomThemes::*m_role = nullptr;
    bool m_cut = false;
};
