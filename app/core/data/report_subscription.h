#pragma once

#include "data/report_channel.h"
#include "data/report_frequency.h"
#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

// A scheduled rank report of the active team, by e-mail or to a Slack channel. The record never
// holds the webhook address itself, only a hint that identifies it.
class ReportSubscription {
public:
    struct Fields {
        QString id;
        ReportChannel channel = ReportChannel::email;
        ReportFrequency frequency = ReportFrequency::weekly;
        std::optional<int> weekday;  // weekly reports, 1 to 7
        std::optional<int> monthDay; // monthly reports, 1 to 28
        int hour = 9;                // 0 to 23, in `timezone`
        QString timezone = QStringLiteral("UTC");
        QStringList recipients;
        bool slackWebhookSet = false;
        std::optional<QString> slackWebhookHint;
        std::optional<QStringList> applicationIds; // none = all applications of the team
        bool enabled = true;
        std::optional<Timestamp> lastSentAt; // local time
        std::optional<QString> lastError;
        std::optional<Timestamp> nextRunAt; // local time
        std::optional<Timestamp> createdAt; // local time

        bool operator==(const Fields &) const = default;
    };

    struct Changes {
        std::optional<bool> enabled;
    };

    ReportSubscription() = default;
    explicit ReportSubscription(Fields fields) : m(std::move(fields)) {}

    // Lenient: no key is required and malformed values fall back. Throws RecordParseException
    // only when "channel", "frequency", "timezone" or "slackWebhookHint" is neither text nor null.
    static ReportSubscription fromMap(const Json &map);
    ReportSubscription copyWith(const Changes &changes) const;

    // Missing or null: none; a number: its integer part; else its text form as an integer
    // literal, none when it isn't one.
    static std::optional<std::int64_t> lenientInt(const Json *value);
    // Missing or null: none; else its text form as a time text converted to local time, none
    // when it doesn't parse.
    static std::optional<Timestamp> lenientTime(const Json *value);

    const QString &id() const { return m.id; }
    ReportChannel channel() const { return m.channel; }
    ReportFrequency frequency() const { return m.frequency; }
    const std::optional<int> &weekday() const { return m.weekday; }
    const std::optional<int> &monthDay() const { return m.monthDay; }
    int hour() const { return m.hour; }
    const QString &timezone() const { return m.timezone; }
    const QStringList &recipients() const { return m.recipients; }
    bool slackWebhookSet() const { return m.slackWebhookSet; }
    const std::optional<QString> &slackWebhookHint() const { return m.slackWebhookHint; }
    const std::optional<QStringList> &applicationIds() const { return m.applicationIds; }
    bool enabled() const { return m.enabled; }
    const std::optional<Timestamp> &lastSentAt() const { return m.lastSentAt; }
    const std::optional<QString> &lastError() const { return m.lastError; }
    const std::optional<Timestamp> &nextRunAt() const { return m.nextRunAt; }
    const std::optional<Timestamp> &createdAt() const { return m.createdAt; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
