#pragma once

#include "utils/json.h"

#include <QString>

#include <cstdint>

// Where a report goes. Used like an enumeration: ReportChannel::email.
class ReportChannel {
public:
    enum Member : std::uint8_t { email, slack };

    constexpr ReportChannel(Member member = email) : m_member(member) {}
    constexpr operator Member() const { return m_member; }

    // "email" or "slack".
    QString apiValue() const;
    // The member whose wire value equals the text exactly; email for anything else.
    static ReportChannel fromApi(const QString &text);
    static ReportChannel fromApi(const Json &value);

private:
    Member m_member;
};
