/*
 * Checks a small JSON feed for a newer release and tells the user the outcome. AppUpdater decides
 * whether this bundle can check at all, adds the menu item and answers the updater channel; start
 * must have created the UpdateChecker before either route can run a check. A check goes from
 * checkForUpdates through the download to finishCheck, which reads and compares the release, and
 * ends in report with a message and the checked signal.
 */
#include "host/app_updater.h"
#include "host/host_message.h"
#include "host/host_texts.h"
#include "host/open_in_browser.h"

#include "channel/web_address.h"
#include "services/network/http_exchange.h"
#include "utils/detached.h"
#include "utils/outside_json.h"

#include <QAction>
#include <QMenu>
#include <QVersionNumber>

#include <nlohmann/json.hpp>

// Handlers are found by this exact text, so both sides must use the same name.
const QString AppUpdater::kChannelName = QStringLiteral("com.morvale.tallyfox/updater");
const QString AppUpdater::kReleaseId = QStringLiteral("com.morvale.tallyfox");

namespace {

// 65536 bytes; a larger answer counts as a failed check.
constexpr qint64 kFeedSizeCap = 64 * 1024;

} // namespace

// ---- UpdateChecker ----

UpdateChecker::UpdateChecker(BundleInfo bundle, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_bundle(std::move(bundle)), m_dialogParent(dialogParent)
{
}

// Returns a release only if the document is an object whose version starts with a number. The
// build and page may be missing: they are then empty, and isNewer and report cope with that.
std::optional<UpdateChecker::Release> UpdateChecker::parseFeed(const QByteArray &document)
{
    const nlohmann::json feed = parseOutsideJsonOrDiscarded<nlohmann::json>(
        std::string_view(document.constData(), std::size_t(document.size())));
    if (!feed.is_object())
        return std::nullopt;
    // A missing key and a value that is not a string both give an empty text, so a build written
    // as the number 52 is not read.
    const auto text = [&feed](const char *key) -> QString {
        const auto it = feed.find(key);
        return it != feed.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    Release release{text("version"), text("build"), QUrl(text("page"))};
    if (QVersionNumber::fromString(release.version).isNull())
        return std::nullopt;
    return release;
}

// Versions are compared number by number, so 1.10.0 is newer than 1.9.3. The build decides only
// between equal versions: 1.4.0 build 52 is newer than 1.4.0 build 51.
bool UpdateChecker::isNewer(const Release &release, const BundleInfo &running)
{
    const int order = QVersionNumber::compare(QVersionNumber::fromString(release.version),
                                              QVersionNumber::fromString(running.version));
    if (order != 0)
        return order > 0;
    bool feedOk = false;
    bool ownOk = false;
    const qint64 feedBuild = release.build.toLongLong(&feedOk);
    const qint64 ownBuild = running.build.toLongLong(&ownOk);
    // A build that is not a whole number on either side can't be ordered, so the release does not
    // count as newer.
    return feedOk && ownOk && feedBuild > ownBuild;
}

void UpdateChecker::checkForUpdates()
{
    // One check runs at a time; a request during a running check is dropped, and finishCheck opens
    // the way again.
    if (m_checking)
        return;
    m_checking = true;
    HttpExchange::Request request;
    request.url = QUrl(m_bundle.feedUrl);
    request.timeout = std::chrono::seconds(30);
    request.maxBodyBytes = kFeedSizeCap;
    request.redirects = HttpExchange::Redirects::NoLessSafe;
    // The lambda captures nothing and takes its state as parameters, because parameters live in
    // the coroutine's frame while captures would vanish with the temporary lambda at the first
    // suspension.
    spawnDetached([](QPointer<UpdateChecker> self, HttpExchange::Request feedRequest) -> QCoro::Task<void> {
        std::optional<HttpExchange::Answer> answer;
        try {
            auto exchange = HttpExchange::send(std::move(feedRequest));
            answer = co_await std::move(exchange);
        } catch (const HttpExchange::Failure &) {
            // Unreachable, too slow or too large: the check failed.
        }
        // The checker may have been destroyed during the download; then nobody is left to report
        // to.
        if (!self)
            co_return;
        if (answer && answer->status >= 200 && answer->status <= 299)
            self->finishCheck(answer->body, answer->url);
        else
            self->finishCheck(std::nullopt, QUrl());
    }(this, std::move(request)));
}

void UpdateChecker::finishCheck(const std::optional<QByteArray> &feed, const QUrl &answeredFrom)
{
    // Cleared before reporting, so a slot connected to checked can start the next check. The time
    // is recorded for failed checks too.
    m_checking = false;
    m_lastCheck = QDateTime::currentDateTimeUtc();
    std::optional<Release> release;
    // The address that answered is tested, not the one requested, so a redirect to plain http on
    // another machine makes the check fail.
    if (feed && web_address::isHttpsOrLoopback(answeredFrom))
        release = parseFeed(*feed);
    if (!release)
        report(QStringLiteral("failed"), std::nullopt);
    else
        report(isNewer(*release, m_bundle) ? QStringLiteral("available") : QStringLiteral("current"), release);
}

// For the outcome "available" a release must be given, as it is read without a test.
void UpdateChecker::report(const QString &outcome, const std::optional<Release> &release)
{
    const HostTexts &texts = HostTexts::instance();
    const QString title = texts.text(QStringLiteral("update_title"));
    if (outcome == QLatin1String("available")) {
        const QString text = texts.text(QStringLiteral("update_available"), m_bundle.name)
                                 .replace(QStringLiteral("{version}"), release->version)
                                 .replace(QStringLiteral("{current}"), m_bundle.version);
        // Without an acceptable page address the message still appears, but offers no button to
        // open it.
        std::optional<HostMessage::Action> open;
        if (const QUrl page = release->page; web_address::isHttpsOrLoopback(page)) {
            open = HostMessage::Action{texts.text(QStringLiteral("update_open_page")),
                                       [page, parent = m_dialogParent] { openInBrowser(page, parent.data()); }};
        }
        HostMessage::show(m_dialogParent, QStringLiteral("updateResult"), title, text, open);
    } else if (outcome == QLatin1String("current")) {
        HostMessage::show(m_dialogParent, QStringLiteral("updateResult"), title,
                          texts.text(QStringLiteral("update_newest"), m_bundle.name)
                              .replace(QStringLiteral("{version}"), m_bundle.version));
    } else {
        HostMessage::show(m_dialogParent, QStringLiteral("updateResult"), title,
                          texts.text(QStringLiteral("update_failed")));
    }
    emit checked(outcome);
}

// ---- AppUpdater ----

AppUpdater::AppUpdater(BundleInfo bundle, QObject *parent) : QObject(parent), m_bundle(std::move(bundle)) {}

AppUpdater::~AppUpdater()
{
    // Takes the handler off the channel if the messenger still exists. A call that arrives without
    // self gets notImplemented from the handler itself.
    if (m_messenger)
        channel::MethodChannel(m_messenger, kChannelName, channel::Side::Host).setMethodCallHandler({});
}

// Both the exact bundle id and a feed address of https or loopback http are needed, so a build
// with another id gets no checker.
bool AppUpdater::isSupported(const BundleInfo &bundle)
{
    if (bundle.bundleId != kReleaseId || bundle.feedUrl.isEmpty())
        return false;
    return web_address::isHttpsOrLoopback(QUrl(bundle.feedUrl));
}

void AppUpdater::attach(channel::Messenger *messenger)
{
    m_messenger = messenger;
    QPointer<AppUpdater> self(this);
    channel::MethodChannel(messenger, kChannelName, channel::Side::Host)
        .setMethodCallHandler([self](channel::MethodCall call) -> QCoro::Task<channel::Reply> {
            return channel::readyReply(self ? self->handle(call) : channel::Reply::notImplemented());
        });
}

void AppUpdater::start(QMenu *appMenu, QWidget *dialogParent)
{
    // A second start changes nothing. Without a menu the checker is still created, and the channel
    // can use it.
    if (m_checker || !isSupported(m_bundle))
        return;
    m_checker = new UpdateChecker(m_bundle, dialogParent, this);
    if (!appMenu)
        return;
    auto *item = MenuTexts::tag(new QAction(appMenu), QStringLiteral("menu_check_for_updates"));
    item->setObjectName(QStringLiteral("checkForUpdates"));
    connect(item, &QAction::triggered, m_checker, &UpdateChecker::checkForUpdates);
    const QList<QAction *> items = appMenu->actions();
    // The item goes right after the About item: with About at index 0 it is inserted before index
    // 1. If no item has that role, index 1 is used as well.
    int at = 1;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i)->menuRole() == QAction::AboutRole) {
            at = i + 1;
            break;
        }
    }
    // Inserting before a null action appends, which covers an empty menu and an About item in last
    // place.
    appMenu->insertAction(at < items.size() ? items.at(at) : nullptr, item);
}

channel::Value AppUpdater::info() const
{
    channel::Value info = channel::Value::object();
    info["version"] = m_bundle.version.toStdString();
    info["build"] = m_bundle.build.toStdString();
    info["bundleId"] = m_bundle.bundleId.toStdString();
    // True only once start has created a checker; until then the checking fields below are left
    // out. lastCheckMs is also absent until a first check has finished.
    info["supported"] = m_checker != nullptr;
    if (m_checker) {
        info["canCheck"] = m_checker->canCheck();
        info["automaticChecks"] = false;  // checks run only when the user asks
        if (const auto last = m_checker->lastCheck())
            info["lastCheckMs"] = last->toMSecsSinceEpoch();
    }
    return info;
}

channel::Reply AppUpdater::handle(const channel::MethodCall &call)
{
    if (call.method == QLatin1String("getInfo"))
        return channel::Reply::success(info());
    if (call.method == QLatin1String("checkForUpdates")) {
        if (!m_checker)
            return channel::Reply::success(false);
        m_checker->checkForUpdates();
        // True means that the request was passed on, not that an update exists; the outcome comes
        // later through report.
        return channel::Reply::success(true);
    }
    return channel::Reply::notImplemented();
}
