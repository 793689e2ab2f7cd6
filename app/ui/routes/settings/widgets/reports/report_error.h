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

    // The reports' case of userError: 403 gives "reports_error_forbidden"; a 4xx answer with a
    // readable message keeps it; everything else is "reports_error_generic".
    static ReportError from(std::exception_ptr failure);

    const QString &key() const { return m_key; }
    const std::optional<QString> &message() const { return m_message; }
    // The message when there is one, else the key's text.
    QString resolve() const;

    bool operator==(const ReportError &) const = default;

private:
    QString m_key;
    std::optional<QString> m_message;
};
