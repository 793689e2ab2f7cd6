/*
 * Reads a subscription so that one malformed value seldom costs the whole record. fromMap looks up
 * each key through JsonMapReader and hands numbers and times to the lenient helpers, which answer
 * none for what they can't read; the field then stays empty or takes its default. copyWith changes
 * a copy and leaves the original alone.
 */
#include "data/report_subscription.h"

#include "data/json_map_reader.h"

#include <limits>

namespace {

// A number too large for int becomes none and isn't clamped, so the caller's default applies: an
// hour of 3000000000 ends up as 9.
std::optional<int> toInt(std::optional<std::int64_t> value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(*value);
}

QStringList textForms(const Json &list)
{
    QStringList out;
    for (const Json &element : list) {
        out.append(JsonMapReader::textForm(element));
    }
    return out;
}

} // namespace

std::optional<std::int64_t> ReportSubscription::lenientInt(const Json *value)
{
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    // Numbers are truncated here, so 9.7 gives 9, while the text "9.7" goes on to the literal
    // parser and gives none.
    if (value->is_number()) {
        return JsonMapReader::truncateNumber(*value);
    }
    return JsonMapReader::parseIntLiteral(JsonMapReader::textForm(*value));
}

std::optional<Timestamp> ReportSubscription::lenientTime(const Json *value)
{
    if (!value || value->is_null()) {
        return std::nullopt;
    }
    const auto time = Timestamp::parse(JsonMapReader::textForm(*value));
    if (!time) {
        return std::nullopt;
    }
    return time->toLocal();
}

ReportSubscription ReportSubscription::fromMap(const Json &map)
{
    const JsonMapReader r(map, "ReportSubscription");
    Fields f;
    f.id = r.textFormOf("id");
    if (const auto channel = r.optionalText("channel")) {
        f.channel = ReportChannel::fromApi(*channel);
    }
    if (const auto frequency = r.optionalText("frequency")) {
        f.frequency = ReportFrequency::fromApi(*frequency);
    }
    f.weekday = toInt(lenientInt(r.find("weekday")));
    f.monthDay = toInt(lenientInt(r.find("monthDay")));
    f.hour = toInt(lenientInt(r.find("hour"))).value_or(9);
    f.timezone = r.textOr("timezone", QStringLiteral("UTC"));
    // Anything but an array leaves the list empty.
    if (const Json *recipients = r.find("recipients"); recipients && recipients->is_array()) {
        f.recipients = textForms(*recipients);
    }
    const Json *webhookSet = r.find("slackWebhookSet");
    // Only a JSON true counts; 1 or the text "true" gives false.
    f.slackWebhookSet = webhookSet && webhookSet->is_boolean() && webhookSet->get<bool>();
    f.slackWebhookHint = r.optionalText("slackWebhookHint");
    // An empty array is stored as an empty list, which differs from none, the value that stands
    // for all applications.
    if (const Json *ids = r.find("applicationIds"); ids && ids->is_array()) {
        f.applicationIds = textForms(*ids);
    }
    const Json *enabled = r.find("enabled");
    // The reverse of the webhook flag: only a JSON false disables the report, so a missing or odd
    // value leaves it enabled.
    f.enabled = !(enabled && enabled->is_boolean() && !enabled->get<bool>());
    f.lastSentAt = lenientTime(r.find("lastSentAt"));
    if (const Json *error = r.find("lastError")) {
        const QString text = JsonMapReader::textForm(*error);
        // An empty text counts as no error, so a stored lastError always has content.
        if (!text.isEmpty()) {
            f.lastError = text;
        }
    }
    f.nextRunAt = lenientTime(r.find("nextRunAt"));
    f.createdAt = lenientTime(r.find("createdAt"));
    return ReportSubscription(std::move(f));
}

ReportSubscription ReportSubscription::copyWith(const Changes &c) const
{
    Fields f = m;
    if (c.enabled) f.enabled = *c.enabled;
    return ReportSubscription(std::move(f));
}
