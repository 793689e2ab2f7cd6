#pragma once

#include <QScrollArea>

// A frameless, transparent scroll area with the kit's thin scroll bars whose preferred height is
// its content's, so a dialog card grows to fit its content and scrolls only past its maximum height.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FittingScrollArea(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
