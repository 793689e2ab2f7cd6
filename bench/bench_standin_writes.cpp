// The stand-in backend's cost per write as its data file grows: one round of four writes (a
// tracked keyword added, a folder saved, a rank snapshot and a rank stored), each answered and
// stored in the SQLite file as a request to the server is, on a team that already holds the
// given number of rows (a quarter of each kind). Each run makes 250 rounds (1,000 writes), so
// both sizes are measured over the same growth.
#include "backend/standin_backend.h"
#include "support/fake_id_token.h"
#include "utils/json.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

class Client {
public:
    explicit Client(standin::StandinBackend &backend)
        : m_backend(backend), m_token("Bearer " + testkit::fakeIdToken(QStringLiteral("bench"), QStringLiteral("bench@example.com")))
    {
    }
    Json call(const QByteArray &method, const QString &path, const Json &body = Json())
    {
        standin::HttpRequest request;
        request.method = method;
        request.rawPath = path.toUtf8();
        request.segments = path.mid(1).split(QLatin1Char('/'));
        request.headers["authorization"] = m_token;
        if (!teamId.isEmpty()) request.headers["x-team-id"] = teamId.toUtf8();
        if (!body.is_null()) request.body = QByteArray::fromStdString(body.dump());
        const standin::HttpReply reply = m_backend.handle(request);
        if (reply.status >= 300) throw std::runtime_error("the stand-in answered " + std::to_string(reply.status) + ": " + reply.body.toStdString());
        return reply.body.isEmpty() ? Json() : Json::parse(reply.body.toStdString());
    }
    QString teamId;

private:
    standin::StandinBackend &m_backend;
    QByteArray m_token;
};

std::string text(const Json &value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// One write of each kind, the `i`-th: new rows, as a client that keeps working adds them.
void writeRound(Client &client, const std::string &applicationId, int i)
{
    const std::string keyword = "keyword " + std::to_string(i);
    client.call("POST", QStringLiteral("/api/v1/teams/%1/tracked-keywords").arg(client.teamId),
                Json{{"application_id", applicationId}, {"keyword", keyword}, {"country", "us"}});
    client.call("POST", QStringLiteral("/api/v1/folders"),
                Json{{"id", "folder-" + std::to_string(i)}, {"name", "Folder " + std::to_string(i)}, {"category", "myApps"},
                     {"sort_order", i}, {"is_expanded", true}});
    client.call("POST", QStringLiteral("/api/v1/keyword-ranks-snapshots"),
                Json{{"application_id", applicationId}, {"keyword", keyword}, {"country", "us"}, {"rank", i % 200},
                     {"checked_at", "2026-12-01T00:00:00.000Z"}});
    client.call("POST", QStringLiteral("/api/v1/keyword-ranks"),
                Json{{"application_id", applicationId}, {"keyword", keyword}, {"country", "us"}, {"rank", i % 200},
                     {"popularity", 30}, {"difficulty", 40}, {"checked_at", "2026-12-01T00:00:00.000Z"}});
}

void BM_WriteRound(benchmark::State &state)
{
    QTemporaryDir dir;
    standin::StandinBackend backend;
    if (const auto failure = backend.openData(dir.filePath(QStringLiteral("backend.sqlite")))) {
        state.SkipWithError(failure->toStdString().c_str());
        return;
    }
    Client client(backend);
    client.call("POST", QStringLiteral("/api/v1/auth/sync"));
    client.teamId = QString::fromStdString(text(client.call("POST", QStringLiteral("/api/v1/teams"), Json{{"name", "Bench"}})["id"]));
    const Json app = client.call("POST", QStringLiteral("/api/v1/teams/%1/applications").arg(client.teamId),
                                 Json{{"app_name", "Bench app"}, {"app_id", "123"}, {"platform", "ios"}, {"countries", {"us"}}});
    const std::string applicationId = text(app["id"]);
    const int rounds = int(state.range(0)) / 4;
    backend.inOneTransaction([&] {
        for (int i = 0; i < rounds; ++i) writeRound(client, applicationId, i);
    });
    int next = rounds;
    for (auto _ : state) writeRound(client, applicationId, next++);
    state.SetItemsProcessed(4 * state.iterations()); // writes
}
BENCHMARK(BM_WriteRound)->Arg(0)->Arg(15000)->Iterations(250)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
