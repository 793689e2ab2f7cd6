#pragma once

#include "app_export.h"

#include <QObject>
#include <QPointer>

class FullscreenDelegate;
class QWidget;

// Tells a full-screen delegate when the window enters or leaves full-screen mode; other window
// changes are not passed on. Lives as long as the window.
class TALLYFOX_APP_EXPORT FullscreenWindowDelegate : public QObject {
    Q_OBJECT
public:
    FullscreenWindowDelegate(QWidget *window, FullscreenDelegate *delegate);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    FullscreenDelegate *m_delegate;
    bool m_fullScreen;
};
