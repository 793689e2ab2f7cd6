#pragma once

#include <QUrl>

#include <functional>

class QWidget;

// True for a valid http or https address with a host: the only addresses the host opens.
bool isWebAddress(const QUrl &url);

// Opens a web address in the user's browser. When the desktop cannot (no browser set up), a
// message next to `parent` says so, instead of nothing happening. `opener` hands the address to
// the desktop (QDesktopServices::openUrl when none is given). Anything but a web address is not
// opened.
bool openInBrowser(const QUrl &url, QWidget *parent, const std::function<bool(const QUrl &)> &opener = {});
