/*
 * Maps a channel to its wire text and back. The comparison is case-sensitive, so "Slack" reads as
 * email.
 */
#include "data/report_channel.h"

QString ReportChannel::apiValue() const
{
    return m_member == slack ? QStringLiteral("slack") : QStringLiteral("email");
}

ReportChannel ReportChannel::fromApi(const QString &text)
{
    return text == QLatin1String("slack") ? slack : email;
}

// A value that isn't a string, null included, gives email and doesn't throw.
ReportChannel ReportChannel::fromApi(const Json &value)
{
    return value.is_string() ? fromApi(QString::fromStdString(value.get<std::string>())) : ReportChannel(email);
}
