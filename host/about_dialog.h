#pragma once

#include "host/bundle_info.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPushButton;

// The About window: icon, name, version and build, a line on what the program does and a
// link to the product site.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const BundleInfo &bundle, QWidget *parent = nullptr);

private:
    // Gives the window its texts in the current language and direction.
    void retranslate();

    BundleInfo m_bundle;
    QLabel *m_version = nullptr;
    QLabel *m_description = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_close = nullptr;
};
