#pragma once

#include "utils/json.h"

#include <QString>

#include <cstdint>

// How often a report is sent. Used like an enumeration: ReportFrequency::weekly.
class ReportFrequency {
public:
    enum Member : std::uint8_t { daily, weekly, monthly };

    constexpr ReportFrequency(Member member = weekly) : m_member(member) {}
    constexpr operator Member() const { return m_member; }

    // "daily", "weekly" or "monthly".
    QString apiValue() const;
    // The member whose wire value equals the text exactly; weekly for anything else.
    static ReportFrequency fromApi(const QString &text);
    static ReportFrequency fromApi(const Json &value);

private:
    Member m_member;
};
