#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <stdexcept>

// The desktop could not be asked to open a link.
class UrlOpenException : public std::runtime_error {
public:
    explicit UrlOpenException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Opens links in the user's default browser. Only well-formed http and https addresses with a
// host are handed to the desktop; anything else (files, other schemes, option-like text) is
// refused and logged.
class UrlService {
public:
    using Opener = std::function<bool(const QUrl &)>;

    // opener: hands the address to the desktop; QDesktopServices::openUrl when none is given.
    explicit UrlService(Opener opener = {}) : m_opener(std::move(opener)) {}

    // Throws UrlOpenException when the desktop refuses to take the link.
    QCoro::Task<void> open(QString link);

    // The address open() would hand over, or an invalid QUrl when the link is refused.
    static QUrl checkedUrl(const QString &link);

private:
    Opener m_opener;
};
