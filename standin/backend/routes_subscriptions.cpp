// "teams/{id}/report-subscriptions": report subscriptions and their webhooks.
#include "backend/standin_backend_impl.h"

#include <QCryptographicHash>

namespace standin {

HttpReply StandinBackend::Impl::subscriptionRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m)
{
    auto applyWebhook = [&team](Json &subscription, const Json &body) {
        const auto url = body.find("slack_webhook_url");
        // A body without the field leaves the webhook as it is, whereas an empty text removes it.
        // An update of other fields can therefore omit the address.
        if (url == body.end()) {
            return;
        }
        const QString address = textOf(*url);
        const QString id = field(subscription, "id");
        if (address.isEmpty()) {
            team.webhooks.erase(id);
            subscription["slack_webhook_set"] = false;
            subscription["slack_webhook_hint"] = nullptr;
        } else {
            // Only the SHA-256 of the address is kept, from which the address cannot be read back;
            // the hint below shows its last four characters for recognition.
            team.webhooks[id] = QString::fromLatin1(
                QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
            subscription["slack_webhook_set"] = true;
            subscription["slack_webhook_hint"] = s(QStringLiteral("…") + address.right(4));
        }
    };
    if (p.size() == 3 && m == "GET") {
        return json(200, Json{{"data", Json(team.subscriptions.rows())}});
    }
    if (p.size() == 3 && m == "POST") {
        requireWriter(team, user);
        const Json body = objectBody(request);
        // Checked before the subscription is built, so a refused address stores nothing.
        checkSlackWebhookIn(body);
        Json subscription = Json::object();
        subscription["id"] = s(newId());
        subscription["channel"] = "email";
        subscription["frequency"] = "weekly";
        subscription["weekday"] = 1;
        subscription["month_day"] = nullptr;
        subscription["hour"] = 9;
        subscription["timezone"] = "UTC";
        subscription["recipients"] = Json::array();
        subscription["slack_webhook_set"] = false;
        subscription["slack_webhook_hint"] = nullptr;
        subscription["application_ids"] = nullptr;
        subscription["enabled"] = true;
        subscription["last_sent_at"] = nullptr;
        subscription["last_error"] = nullptr;
        subscription["next_run_at"] = nullptr;
        subscription["created_at"] = s(nowText());
        Json fields = body;
        // The address must not be merged into the subscription, which is sent back in replies, and
        // the id must stay the generated one because the webhook is filed under it.
        fields.erase("slack_webhook_url");
        fields.erase("id");
        // The defaults are set first and the caller's fields are merged over them, so a body
        // naming only the hour still gives a weekly e-mail report in UTC.
        merge(subscription, fields);
        // Needs the id set above, and runs after the merge so that a sent address decides the flag
        // and the hint.
        applyWebhook(subscription, body);
        team.subscriptions.push_back(subscription);
        return json(201, Json{{"data", subscription}});
    }
    // Has to stand before the lookup below, which would take "test-slack" for a subscription id
    // and answer 404.
    if (p.size() == 4 && p[3] == QLatin1String("test-slack") && m == "POST") {
        requireWriter(team, user);
        const QString address = requiredText(objectBody(request), "slack_webhook_url");
        checkSlackWebhook(address);
        return json(200, Json{{"ok", address.startsWith(QLatin1String("https://"))}});
    }
    if (p.size() >= 4) {
        const auto index = indexById(team.subscriptions, p[3]);
        if (!index) {
            fail(404, QStringLiteral("Report subscription not found."));
        }
        if (p.size() == 5 && p[4] == QLatin1String("send-test") && m == "POST") {
            requireWriter(team, user);
            return json(200, Json{{"ok", true}});
        }
        if (p.size() == 4 && m == "PUT") {
            requireWriter(team, user);
            const Json body = objectBody(request);
            checkSlackWebhookIn(body); // before any field changes
            Json fields = body;
            fields.erase("slack_webhook_url");
            fields.erase("id");
            Json &subscription = team.subscriptions.edit(*index);
            merge(subscription, fields);
            applyWebhook(subscription, body);
            return json(200, Json{{"data", subscription}});
        }
        if (p.size() == 4 && m == "DELETE") {
            requireWriter(team, user);
            const QString id = p[3];
            // The hash is stored apart from the subscription and would stay behind if only the row
            // were removed.
            team.webhooks.erase(id);
            team.subscriptions.removeIf([&id](const Json &x) { return field(x, "id") == id; });
            return noContent();
        }
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
