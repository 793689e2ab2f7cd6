/*
 * Converts a frequency to its wire text and back, with the texts spelled only in apiValue, which
 * fromApi searches for a match.
 */
#include "data/report_frequency.h"

QString ReportFrequency::apiValue() const
{
    switch (m_member) {
    case daily:
        return QStringLiteral("daily");
    case weekly:
        return QStringLiteral("weekly");
    // Leaves the switch for the return below it, so that every path returns a text.
    case monthly:
        break;
    }
    return QStringLiteral("monthly");
}

ReportFrequency ReportFrequency::fromApi(const QString &text)
{
    // A new member must be added to this list too, or its text would read as weekly.
    for (Member member : {daily, weekly, monthly}) {
        if (ReportFrequency(member).apiValue() == text) {
            return member;
        }
    }
    return weekly;
}

ReportFrequency ReportFrequency::fromApi(const Json &value)
{
    return value.is_string() ? fromApi(QString::fromStdString(value.get<std::string>())) : ReportFrequency(weekly);
}
