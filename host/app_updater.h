#pragma once

#include "channel/method_channel.h"
#include "host/bundle_info.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

class QMenu;
class QWidget;

// Checks the release feed for a newer version when the user asks. It only reads the feed (a
// small JSON document: version, build and the page to download from) and tells the user;
// nothing it fetches is ever installed or run.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    struct Release {
        QString version;
        QString build;
        QUrl page;
    };

    UpdateChecker(BundleInfo bundle, QWidget *dialogParent, QObject *parent = nullptr);

    bool canCheck() const { return !m_checking; }
    std::optional<QDateTime> lastCheck() const { return m_lastCheck; }
    // Starts a check whose result the user sees in a window.
    void checkForUpdates();

    // True when `release` is newer than the running build (version, then build number).
    static bool isNewer(const Release &release, const BundleInfo &running);
    // Reads the feed document; nothing when it is not one.
    static std::optional<Release> parseFeed(const QByteArray &document);

signals:
    // The result a check showed (for tests): "available", "current" or "failed".
    void checked(const QString &outcome);

private:
    void report(const QString &outcome, const std::optional<Release> &release);
    // The end of a check: the feed as it came, or nothing when it could not be fetched.
    void finishCheck(const std::optional<QByteArray> &feed, const QUrl &answeredFrom);

    BundleInfo m_bundle;
    QPointer<QWidget> m_dialogParent;
    bool m_checking = false;
    std::optional<QDateTime> m_lastCheck;
};

// The host end of the updater channel and the "Check for Updates…" menu item.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    static const QString kChannelName;  // "com.morvale.tallyfox/updater"
    static const QString kReleaseId;    // "com.morvale.tallyfox"

    explicit AppUpdater(BundleInfo bundle, QObject *parent = nullptr);
    ~AppUpdater() override;

    // Updates need the release id and a feed address that is https (plain http only on this
    // machine's loopback address).
    static bool isSupported(const BundleInfo &bundle);

    void attach(channel::Messenger *messenger);
    // The end of launch: creates the checker when supported and adds its item after About.
    void start(QMenu *appMenu, QWidget *dialogParent);

    channel::Reply handle(const channel::MethodCall &call);
    channel::Value info() const;
    UpdateChecker *checker() const { return m_checker; }

private:
    BundleInfo m_bundle;
    QPointer<channel::Messenger> m_messenger;
    UpdateChecker *m_checker = nullptr;
};
