/*
 * Locates a Firebase Auth emulator and talks to its HTTP interface on behalf of tests. The
 * constructor decides once whether an address is known; request() builds its URLs from that
 * address, so the account methods need an available emulator. request() blocks the caller by
 * running a coroutine through await, and throws when the status is outside 200 to 299. verifyEmail
 * relies on oobCodes, which fetches the full list and filters it locally.
 */
#include "auth_emulator.h"

#include "await.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>
#include <memory>
#include <stdexcept>

namespace testkit {

// An explicit address wins over the fixture's state directory. No directory, or one with an
// unavailable file, leaves a reason so that tests can skip; a directory with neither file throws,
// so a fixture that failed to start is not mistaken for a missing installation.
AuthEmulator::AuthEmulator()
{
    const QString explicitAddress = qEnvironmentVariable("TALLYFOX_TEST_AUTH_EMULATOR");
    if (!explicitAddress.isEmpty()) {
        m_address = explicitAddress;
        return;
    }
    const QString state = qEnvironmentVariable("TALLYFOX_AUTH_EMULATOR_STATE");
    if (state.isEmpty()) {
        m_reason = QStringLiteral("no Auth emulator fixture (run through ctest)");
        return;
    }
    QFile address(QDir(state).filePath(QStringLiteral("address")));
    if (address.open(QIODevice::ReadOnly)) {
        m_address = QString::fromUtf8(address.readAll()).trimmed();
        return;
    }
    QFile unavailable(QDir(state).filePath(QStringLiteral("unavailable")));
    if (unavailable.exists()) {
        m_reason = QStringLiteral("the Auth emulator is not installed (run scripts/setup)");
        return;
    }
    throw std::runtime_error("the Auth emulator fixture did not start");
}

FirebaseOptions AuthEmulator::options() const
{
    FirebaseOptions options;
    options.apiKey = QStringLiteral("test-api-key");
    options.projectId = projectId();
    options.emulator = FirebaseOptions::parseEmulatorAddress(address());
    return options;
}

Json AuthEmulator::request(const QByteArray &method, const QString &path, const Json &body, bool admin) const
{
    // Captures nothing and takes its arguments by value: parameters are moved into the coroutine
    // frame and outlive a suspension, while captures would stay in the lambda object.
    auto run = [](QString url, QByteArray verb, QByteArray payload, bool asOwner) -> QCoro::Task<Json> {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (asOwner) {
            request.setRawHeader("Authorization", "Bearer owner");
        }
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, payload));
        co_await reply.get();
        // Without an HTTP answer, such as after a refused connection, the attribute is missing and
        // gives 0, which the range check rejects too.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray data = reply->readAll();
        if (status < 200 || status >= 300) {
            throw std::runtime_error("emulator request failed: " + data.toStdString());
        }
        // With exceptions off, an empty or invalid body becomes a discarded value instead of a
        // throw; oobCodes then finds no list in it and returns an empty array.
        co_return Json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    };
    const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    return await(run(QStringLiteral("http://%1%2").arg(address(), path), method, payload, admin));
}

void AuthEmulator::clearAccounts() const
{
    request("DELETE", QStringLiteral("/emulator/v1/projects/%1/accounts").arg(projectId()));
}

Json AuthEmulator::oobCodes(const QString &email, const QString &requestType) const
{
    const Json all = request("GET", QStringLiteral("/emulator/v1/projects/%1/oobCodes").arg(projectId()));
    Json result = Json::array();
    if (all.contains("oobCodes")) {
        for (const Json &code : all["oobCodes"]) {
            if (!email.isEmpty() && code.value("email", std::string()) != email.toStdString()) {
                continue;
            }
            if (!requestType.isEmpty() && code.value("requestType", std::string()) != requestType.toStdString()) {
                continue;
            }
            result.push_back(code);
        }
    }
    return result;
}

bool AuthEmulator::verifyEmail(const QString &email) const
{
    const Json codes = oobCodes(email, QStringLiteral("VERIFY_EMAIL"));
    if (codes.empty()) {
        return false;
    }
    Json body = Json::object();
    body["oobCode"] = codes.back()["oobCode"];
    request("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:update?key=test-api-key"), body);
    return true;
}

void AuthEmulator::setDisabled(const QString &uid, bool disabled) const
{
    Json body = Json::object();
    body["localId"] = uid.toStdString();
    body["disableUser"] = disabled;
    request("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:update").arg(projectId()), body, true);
}

QString uniqueEmail(const QString &prefix)
{
    // The Id128 form has neither braces nor dashes, so the 12 characters kept are hex digits, 48
    // bits of the random UUID.
    return QStringLiteral("%1-%2@example.com").arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

} // namespace testkit
