#pragma once

#include <QUrl>

#include <functional>

class QWidget;

// Opens an address in the user's browser. When the desktop cannot (no browser set up), a
// message next to `parent` says so, instead of nothing happening. `opener` hands the address to
// the desktop (QDesktopServices::openUrl when none is given).
bool openInBrowser(const QUrl &url, QWidget *parent, const std::function<bool(const QUrl &)> &opener = {});
