#pragma once

#include "host/bundle_info.h"

#include <QDialog>

// The About window: icon, name, version and build, a line on what the program does and a
// link to the product site.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const BundleInfo &bundle, QWidget *parent = nullptr);
};
