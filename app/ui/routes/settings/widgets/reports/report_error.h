#pragma once

#include <QString>

#include <exception>
#include <optional>

// A failed report operation as the user sees it: the server's own readable message, or a
// translation key when there is none.
class ReportError {
public:
    explicit ReportError(QString key, std::optional<QString> message = std::nullopt)
        : m_key(std::move(key)), m_message(std::move(message)) {}

    // 403 gives "reports_error_forbidden"; a 4xx answer with a readable message keeps it;
    // everything else is "reports_error_generic".
    static ReportError from(std::exception_ptr failure);
    // The trimmed text, or none when it is empty, "Unknown error", an HTML page (starts with
    // "<") or longer than 300 UTF-16 units.
    static std::optional<QString> _readable(const QString &message);

    const QString &key() const { return m_key; }
    const std::optional<QString> &message() const { return m_message; }
    // The message when there is one, else the key's text.
    QString resolve() const;

    bool operator==(const ReportError &) const = default;

private:
    QString m_key;
    std::optional<QString> m_message;
};
