/*
 * Builds the translated texts for a subscription by filling placeholders such as {count} and
 * {time} in translated templates. The summary joins the schedule and the delivery, and the
 * schedule in turn uses the weekday and hour texts.
 */
#include "routes/settings/widgets/reports/report_labels.h"

#include "system/extensions/build_context_extension.h"
#include "utils/date_time_service.h"

QString ReportLabels::hour(int hour) { return DateTimeService::formatHour(hour); }

// The number becomes part of the key, so 3 looks up reports_weekday_3.
QString ReportLabels::weekday(int weekday)
{
    return translate(QStringLiteral("reports_weekday_") + QString::number(weekday));
}

QString ReportLabels::apps(const ReportSubscription &subscription)
{
    // Absent ids mean all applications. A single id has its own text; other sizes, zero included,
    // use the counted one.
    const auto &ids = subscription.applicationIds();
    if (!ids)
        return translate(QStringLiteral("reports_apps_all"));
    if (ids->size() == 1)
        return translate(QStringLiteral("reports_apps_one"));
    return translate(QStringLiteral("reports_apps_count")).replace(QStringLiteral("{count}"), QString::number(ids->size()));
}

QString ReportLabels::recipients(int count)
{
    if (count == 1)
        return translate(QStringLiteral("reports_recipients_one"));
    return translate(QStringLiteral("reports_recipients_many")).replace(QStringLiteral("{count}"), QString::number(count));
}

// A missing day or weekday falls back to 1, and the value the frequency does not use is ignored.
QString ReportLabels::schedule(ReportFrequency frequency, int hourValue, std::optional<int> monthDay,
                               std::optional<int> weekdayValue)
{
    QString text;
    switch (frequency) {
    case ReportFrequency::monthly:
        text = translate(QStringLiteral("reports_schedule_monthly"))
                   .replace(QStringLiteral("{day}"), QString::number(monthDay.value_or(1)));
        break;
    case ReportFrequency::weekly:
        text = translate(QStringLiteral("reports_schedule_weekly"))
                   .replace(QStringLiteral("{weekday}"), weekday(weekdayValue.value_or(1)));
        break;
    case ReportFrequency::daily:
        text = translate(QStringLiteral("reports_schedule_daily"));
        break;
    }
    // Filled in after the switch because the time applies to all three frequencies.
    return text.replace(QStringLiteral("{time}"), hour(hourValue));
}

QString ReportLabels::summary(const ReportSubscription &s)
{
    QString delivery;
    // Email shows its recipient count; any other channel is worded as Slack, with the hint if
    // there is a non-empty one.
    if (s.channel() == ReportChannel::email)
        delivery = recipients(int(s.recipients().size()));
    else if (s.slackWebhookHint() && !s.slackWebhookHint()->isEmpty())
        delivery = translate(QStringLiteral("reports_slack_with_hint")).replace(QStringLiteral("{hint}"), *s.slackWebhookHint());
    else
        delivery = translate(QStringLiteral("reports_slack"));
    return schedule(s.frequency(), s.hour(), s.monthDay(), s.weekday()) + QStringLiteral(", ") + delivery;
}
