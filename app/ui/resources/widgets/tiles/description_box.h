#pragma once

#include <QScrollArea>

class QLabel;

// A read-only store description: the text in a field-coloured box, at most 80 high, scrolling
// when longer.
class DescriptionBox : public QScrollArea {
public:
    explicit DescriptionBox(const QString &text, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }
    QSize minimumSizeHint() const override { return QSize(100, 24); }

private:
    QLabel *m_label;
};
