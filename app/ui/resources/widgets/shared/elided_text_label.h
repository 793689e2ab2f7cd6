#pragma once

#include "system/theme/custom_themes.h"

#include <QStringList>
#include <QWidget>

// Plain text over at most a given number of lines; the last shown line ends in an ellipsis when
// the text does not fit. The text is never read as rich text, and is shown in
// outside_text::forDisplay's form.
class ElidedTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedTextLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setMaxLines(int lines);
    void setLineHeight(double factor);      // multiple of the font size
    void setLetterSpacing(double pixels);
    void setTextColor(const QColor &color);
    // The text in one of the theme's colour roles, taken again whenever the theme changes (also
    // as the palette's text colour).
    void setTextRole(QColor CustomThemes::*role);
    QColor textColor() const { return m_color; }

    // The lines as shown at the given width.
    QStringList linesForWidth(int width) const;
    QStringList displayedLines() const { return linesForWidth(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont effectiveFont() const;
    int lineStep() const;

    QString m_text;
    int m_maxLines = 1;
    double m_lineHeight = 1.2;
    double m_letterSpacing = 0;
    void applyRole();

    QColor m_color = Qt::black;
    QColor CustomThemes::*m_role = nullptr;
    bool m_followsTheme = false;
};
