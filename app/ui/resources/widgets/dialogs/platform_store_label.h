#pragma once

#include "data/store_platform.h"

#include <QWidget>

// The label of a store: its small icon (with a tooltip naming the store) and its name,
// "App Store" or "Google Play", in the secondary text colour.
class PlatformStoreLabel : public QWidget {
    Q_OBJECT
public:
    PlatformStoreLabel(StorePlatform platform, double fontSize, QWidget *parent = nullptr);

    StorePlatform platform() const { return m_platform; }
    static QString storeName(StorePlatform platform);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StorePlatform m_platform;
    double m_fontSize;
};
