#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class TimeSource;

// The one HTTP request loop of the program: sends one request and reads its whole answer, whatever
// its status. Every client (the backend, the stores, sign-in, pictures, the update check) goes
// through it and keeps its own rules as the request's parameters: the time limit (on a TimeSource,
// so a test's virtual clock moves it), the cap on the answer's size, the redirect policy and a
// cancel handle. The application closing (app_run.h) ends every exchange in flight. The answer is
// taken as it arrives, a bounded piece per turn of the event loop, so that megabytes never hold up
// the thread in one copy.
//
// Each thread that sends has one network manager. It neither stores nor sends cookies: a client
// that keeps cookies sends its own Cookie header and reads Set-Cookie from the answer's headers.
class HttpExchange {
public:
    // The transport's codes for an exchange that got no (whole) answer.
    using NetworkError = QNetworkReply::NetworkError;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    enum class Redirects {
        Manual,     // a 3xx is the answer; the caller follows it if it wants
        SameOrigin, // followed within the same scheme, host and port
        NoLessSafe, // followed unless from https to http
        Checked,    // followed when `allowRedirect` accepts the target; else the exchange fails
    };

    // Lets the owner of running exchanges end them at once. Every exchange handed the same Cancel
    // is aborted by cancel() and fails with Failure::Kind::Cancelled on a later turn of the event
    // loop (never inside cancel()); an exchange started after it fails without being sent.
    class Cancel {
    public:
        void cancel()
        {
            if (m_cancelled) return;
            m_cancelled = true;
            // Ending an exchange forgets its hook: run a copy.
            const auto hooks = std::move(m_hooks);
            m_hooks.clear();
            for (const auto &hook : hooks) hook.second();
        }
        bool isCancelled() const { return m_cancelled; }
        int watch(std::function<void()> hook)
        {
            m_hooks.emplace(++m_last, std::move(hook));
            return m_last;
        }
        void forget(int id) { m_hooks.erase(id); }

        // Runs a hook on cancel() for as long as it lives; no Cancel (null) watches nothing.
        class Watch {
        public:
            Watch(std::shared_ptr<Cancel> cancel, std::function<void()> hook) : m_cancel(std::move(cancel))
            {
                if (m_cancel) m_id = m_cancel->watch(std::move(hook));
            }
            ~Watch()
            {
                if (m_cancel) m_cancel->forget(m_id);
            }
            Watch(const Watch &) = delete;
            Watch &operator=(const Watch &) = delete;

        private:
            std::shared_ptr<Cancel> m_cancel;
            int m_id = 0;
        };

    private:
        bool m_cancelled = false;
        int m_last = 0;
        std::map<int, std::function<void()>> m_hooks;
    };

    struct Request {
        QByteArray method = "GET";
        QUrl url;
        Headers headers; // sent exactly as given, in this order
        std::optional<QByteArray> body;
        // The limit for the whole exchange; with `bodyTimeout`, the limit until the answer's head has
        // come, and from then on `bodyTimeout` for the rest.
        std::chrono::milliseconds timeout{30000};
        std::optional<std::chrono::milliseconds> bodyTimeout;
        // An answer whose announced or received size is larger fails as TooLarge.
        qint64 maxBodyBytes = 16LL * 1024 * 1024;
        Redirects redirects = Redirects::Manual;
        int maxRedirects = 50;
        std::function<bool(const QUrl &)> allowRedirect; // for Redirects::Checked
        std::shared_ptr<Cancel> cancel;
        TimeSource *timeSource = nullptr; // the time limits' source; null: TimeSource::instance()
    };

    struct Answer {
        int status = 0;
        QByteArray body;
        Headers headers; // as received; repeated headers joined by the transport
        QUrl url;        // the address that answered (after redirects followed)

        // The first header of that name (case-insensitive), or an empty value.
        QByteArray header(const QByteArray &name) const;
    };

    // An exchange that got no whole answer.
    class Failure : public std::runtime_error {
    public:
        enum class Kind {
            Transport, // refused, not found, dropped or cut short, TLS, a redirect refused
            TimedOut,
            TooLarge,
            Cancelled, // through the request's Cancel
            Closing,   // the application is closing
        };
        Failure(Kind kind, NetworkError code, QString detail);

        Kind kind() const { return m_kind; }
        NetworkError code() const { return m_code; }
        // The transport's description (never a header, so never a token).
        const QString &detail() const { return m_detail; }
        bool beforeConnection() const { return isBeforeConnection(m_code); }

    private:
        Kind m_kind;
        NetworkError m_code;
        QString m_detail;
    };

    // Sends the request and returns its answer with any status; fails with Failure.
    static QCoro::Task<Answer> send(Request request);

    // True for the failures where no connection was made, so that the request surely never reached
    // the server and sending it again cannot apply it twice.
    static bool isBeforeConnection(NetworkError code);
};
