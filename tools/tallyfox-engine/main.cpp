// tallyfox-engine: a maintainer's tool to check the engine against a saved store answer or a
// running server. Prints JSON on stdout; on a failure prints the error's message on stderr and
// exits with status 1 (2 for a usage error).
//
//   tallyfox-engine itunes-rank --app-id ID FILE
//   tallyfox-engine hints FILE
//   tallyfox-engine candidates --metadata FILE [--country CC] [--platform ios|android]
//   tallyfox-engine rank --platform ios|android --app-id ID --keyword K --country CC [--base URL]
//                        [--play-interval MS]
//   tallyfox-engine play-search FILE
//   tallyfox-engine play-rank --app-id PKG FILE
//   tallyfox-engine play-details --app-id PKG FILE
//   tallyfox-engine play-suggest FILE
//   tallyfox-engine daily --backend URL --stores URL [--team ID] [--force-all] [--only-my-apps]
//                         [--scheduled] [--token-uid UID] [--virtual-time]
//       one automatic refresh of every stale pair, printed as JSON lines: worker events, backend
//       requests, host calls and a final summary; exits with status 3 when the run ended with
//       pairs it could not check
#include "channel/web_address.h"
#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/engine/aso_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "services/engine/keyword_candidates.h"
#include "services/stores/store_http.h"
#include "utils/detached.h"
#include "utils/json.h"
#include "utils/outside_json.h"

#include "daily_command.h"
#include "play_commands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// A wrong command line, answered with status 2 instead of 1. The daily command has its own class
// of this name in its own namespace and handles it itself, so the handler in main does not see
// that one.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prints an indented document, unlike the daily command's single lines. The dump is strict: text
// that is not valid UTF-8 throws, nothing has been written by then, and the command ends with
// status 1.
void printJson(const Json &value)
{
    const std::string text = value.dump(2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Reads the whole file into memory. One that cannot be opened throws with its path and the
// system's reason; an empty one gives empty bytes and is left to the parser.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
    }
    return file.readAll();
}

Json stringList(const QStringList &list)
{
    // Made as an array from the start, so an empty list prints as [] and not as null.
    Json array = Json::array();
    for (const QString &item : list) {
        array.push_back(item.toStdString());
    }
    return array;
}

// Treats an option that is absent and one given as an empty text alike: both count as missing. The
// message names the option by its first name, for example "missing --app-id".
QString requireValue(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    const QString value = parser.value(option);
    if (value.isEmpty()) {
        throw UsageError(("missing --" + option.names().first()).toStdString());
    }
    return value;
}

QString requireFile(const QCommandLineParser &parser)
{
    const QStringList args = parser.positionalArguments();
    // The command word itself is the first positional argument, so "hints answer.txt" has two and
    // the file is at index 1. None or several files are refused.
    if (args.size() != 2) {
        throw UsageError("expected exactly one FILE");
    }
    return args.at(1);
}

// Finds an application's rank in a saved search answer without using the network.
int itunesRank(const QCommandLineParser &parser, const QCommandLineOption &appIdOption)
{
    const QString appId = requireValue(parser, appIdOption);
    store_http::Answer answer;
    // Status and path are filled in by hand, so the saved bytes pass through the client's own
    // decoding as a successful search answer would.
    answer.status = 200;
    answer.body = readFile(requireFile(parser));
    answer.path = QStringLiteral("/search");
    const ItunesClient::SearchReading reading = ItunesClient::readSearchResults(ItunesClient::decodeAnswer(answer), appId);
    Json competitors = Json::array();
    for (const CompetitorApp &competitor : reading.competitors) {
        competitors.push_back(Json{{"appId", competitor.appId().toStdString()},
                                   {"appName", competitor.appName().toStdString()},
                                   {"iconUrl", competitor.iconUrl().toStdString()}});
    }
    // The ids are printed next to the rank, so the position can be checked by counting.
    printJson(Json{{"rank", reading.rank}, {"ids", stringList(reading.ids)}, {"competitors", competitors}});
    return 0;
}

// Reads the file as UTF-8 and runs only the parser of the suggest service; no request is made.
int hints(const QCommandLineParser &parser)
{
    const QByteArray bytes = readFile(requireFile(parser));
    printJson(stringList(AppStoreSuggestService::parseHints(QString::fromUtf8(bytes))));
    return 0;
}

// Takes its input from --metadata and not from a positional FILE, so requireFile is not used and
// extra arguments go unnoticed.
int candidates(const QCommandLineParser &parser, const QCommandLineOption &metadataOption,
               const QCommandLineOption &countryOption, const QCommandLineOption &platformOption)
{
    const QByteArray bytes = readFile(requireValue(parser, metadataOption));
    // The view does not own its text, so the bytes are kept in a named variable while they are
    // parsed. The size is passed along, so a zero byte does not end the text early.
    const Json metadata = parseOutsideJson<Json>(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // Valid JSON of another kind, such as [1,2], is refused too. This counts as a failure of the
    // data (status 1), not as a usage error.
    if (!metadata.is_object()) {
        throw std::runtime_error("the region metadata is not a JSON object");
    }
    KeywordCandidates::Input input;
    auto name = metadata.find("appName");
    // A missing name and one that is not a string both become an empty name; without the type test
    // a number here would throw.
    input.appName = name != metadata.end() && name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString();
    // isSet is asked because the option has no default of its own; leaving it out means us.
    input.country = parser.isSet(countryOption) ? parser.value(countryOption) : QStringLiteral("us");
    input.googlePlay = StorePlatform::fromValue(parser.value(platformOption)) == StorePlatform::android;
    input.regionMetadata = metadata;
    printJson(stringList(KeywordCandidates::extract(input)));
    return 0;
}

// Performs one live check and ends the event loop. The texts are taken by value, since the
// coroutine is suspended while the answer is on its way; service and status are pointers into
// rank's stack frame, which stays until the loop has ended.
QCoro::Task<void> runRank(AsoService *service, bool android, QString appId, QString keyword, QString country,
                          int *status)
{
    try {
        // Only the choice of store differs; both calls give the same kind of task, so the rest is
        // shared.
        auto check = android ? service->fetchPlayRank(appId, keyword, country, std::nullopt)
                             : service->fetchAppStoreRank(appId, keyword, country, std::nullopt);
        const RankResult result = co_await std::move(check);
        printJson(result.toMap());
        *status = 0;
    } catch (const std::exception &e) {
        // The error is dealt with here because the task runs detached: thrown further, it would
        // not reach the handlers in main.
        std::fprintf(stderr, "%s\n", e.what());
        *status = 1;
    }
    // Reached after success and failure alike. Without it app.exec() in rank would never return.
    QCoreApplication::exit(*status);
}

// Checks one keyword against a running store server. Options are checked before the loop starts,
// so a usage error can still be thrown to main; later failures come back through status.
int rank(QCoreApplication &app, const QCommandLineParser &parser, const QCommandLineOption &platformOption,
         const QCommandLineOption &appIdOption, const QCommandLineOption &keywordOption,
         const QCommandLineOption &countryOption, const QCommandLineOption &baseOption,
         const QCommandLineOption &playIntervalOption)
{
    const QString platform = requireValue(parser, platformOption);
    const bool android = StorePlatform::fromValue(platform) == StorePlatform::android;
    const QString appId = requireValue(parser, appIdOption);
    const QString keyword = requireValue(parser, keywordOption);
    const QString country = requireValue(parser, countryOption);
    AsoService service;
    if (parser.isSet(baseOption)) {
        const QUrl base(parser.value(baseOption));
        // Checked before the address is given to a service, so no request goes to a plain http
        // server elsewhere. The Google Play branch below reads the same option and relies on this
        // test.
        if (!web_address::isHttpsOrLoopback(base)) {
            throw UsageError("--base must be an https address or a loopback http address");
        }
        // Both App Store services are redirected; changing only one would leave the other on its
        // usual server.
        service.itunes().baseUrl = base;
        service.appStoreSuggest()->baseUrl = base;
    }
    // The Play service is built only for android, so --play-interval has no effect with ios and is
    // not even checked there.
    if (android) {
        auto play = std::make_shared<PlayStoreService>(parser.isSet(baseOption) ? QUrl(parser.value(baseOption))
                                                                              : PlayStoreService::defaultBaseUrl());
        if (parser.isSet(playIntervalOption)) {
            bool ok = false;
            const int interval = parser.value(playIntervalOption).toInt(&ok);
            // toInt gives 0 for a text such as "abc", which would pass as a valid interval, so ok
            // is tested as well. 0 is accepted and -5 is refused.
            if (!ok || interval < 0) {
                throw UsageError("--play-interval must be a number of milliseconds");
            }
            // Set before the move below, after which play is empty and must not be used.
            play->transport().setMinInterval(std::chrono::milliseconds(interval));
        }
        service.setPlayStore(std::move(play));
    }
    // Stays 1 if the loop ends before the check has written a result.
    int status = 1;
    // The check starts once the loop runs, since an exit sent earlier would be lost. Capturing by
    // reference works because this function stays in exec until the check is done.
    QTimer::singleShot(0, &app, [&] { spawnDetached(runRank(&service, android, appId, keyword, country, &status)); });
    app.exec();
    return status;
}

} // namespace

// Parses the command line, runs one command and turns its outcome into the exit status.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallyfox-engine"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Checks the Tallyfox rank-check engine"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("itunes-rank | hints | candidates | rank | play-search | play-rank | play-details | play-suggest | daily"));
    const QCommandLineOption appIdOption(QStringLiteral("app-id"), QStringLiteral("Store id of the application."),
                                         QStringLiteral("ID"));
    const QCommandLineOption metadataOption(QStringLiteral("metadata"), QStringLiteral("Region-metadata JSON file."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption platformOption(QStringLiteral("platform"), QStringLiteral("ios or android."),
                                            QStringLiteral("PLATFORM"));
    const QCommandLineOption keywordOption(QStringLiteral("keyword"), QStringLiteral("Keyword to check."),
                                           QStringLiteral("K"));
    const QCommandLineOption countryOption(QStringLiteral("country"), QStringLiteral("Country code."),
                                           QStringLiteral("CC"));
    const QCommandLineOption baseOption(QStringLiteral("base"), QStringLiteral("Base address of the store server."),
                                        QStringLiteral("URL"));
    const QCommandLineOption playIntervalOption(
        QStringLiteral("play-interval"), QStringLiteral("Least time between two Google Play requests (default 1000)."),
        QStringLiteral("MS"));
    // All options are registered for all commands, so one that belongs to another command is
    // accepted and ignored: "hints --country us FILE" works like "hints FILE".
    parser.addOptions({appIdOption, metadataOption, platformOption, keywordOption, countryOption, baseOption,
                       playIntervalOption});
    daily_command::addOptions(parser);
    // On --help or an unknown option this call ends the program itself, so the code below sees
    // only command lines that could be parsed.
    parser.process(app);

    // Without arguments value(0) gives an empty text, which matches no command and ends in the
    // usage error below.
    const QString command = parser.positionalArguments().value(0);
    try {
        if (command == QLatin1String("itunes-rank")) {
            return itunesRank(parser, appIdOption);
        }
        if (command == QLatin1String("hints")) {
            return hints(parser);
        }
        if (command == QLatin1String("candidates")) {
            return candidates(parser, metadataOption, countryOption, platformOption);
        }
        if (command == QLatin1String("rank")) {
            return rank(app, parser, platformOption, appIdOption, keywordOption, countryOption, baseOption,
                        playIntervalOption);
        }
        if (command == QLatin1String("play-search")) {
            printJson(play_commands::search(readFile(requireFile(parser))));
            return 0;
        }
        if (command == QLatin1String("play-rank")) {
            // Asked for before the file is read, so a missing --app-id is reported even when the
            // file is missing too.
            const QString appId = requireValue(parser, appIdOption);
            printJson(play_commands::rank(readFile(requireFile(parser)), appId));
            return 0;
        }
        if (command == QLatin1String("play-details")) {
            const QString appId = requireValue(parser, appIdOption);
            printJson(play_commands::details(readFile(requireFile(parser)), appId));
            return 0;
        }
        if (command == QLatin1String("play-suggest")) {
            printJson(play_commands::suggest(readFile(requireFile(parser))));
            return 0;
        }
        if (command == QLatin1String("daily")) {
            // Its status is passed on as it is, including 3 for pairs that could not be checked.
            // Errors other than usage errors come out of run and end in the last handler here.
            return daily_command::run(app, parser);
        }
        throw UsageError("unknown command; expected itunes-rank, hints, candidates, rank, play-search, play-rank, "
                         "play-details, play-suggest or daily");
    } catch (const UsageError &e) {
        // This handler must stand before the one for std::exception, which would also match a
        // usage error and answer it with 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        // Catches the rest, such as unreadable files and answers whose parser throws.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
