/*
 * Tests how a term's popularity is worked out from App Store suggestions, from bare arithmetic up
 * to the service that asks over HTTP. The score rests on two numbers: the length of the shortest
 * probed prefix whose answer holds the term, and the term's place in that answer. PlayMetrics is
 * checked with plain values and a scripted suggestion source, then AppStoreSuggestService runs
 * against a scripted server. A test sets baseUrl before its first request, and testkit::await
 * drives each coroutine to its end.
 */
#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/engine/engine_reports.h"
#include "services/engine/play_metrics.h"
#include "services/crash/crash_reporting_service.h"

#include "support/await.h"
#include "support/scripted_http_server.h"
#include "support/fake_crashlytics_backend.h"
#include "support/in_memory_preference_store.h"

#include <QTest>
#include <QUrlQuery>

using testkit::RecordedRequest;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

// Terms go in unescaped, so a caller that needs an ampersand or angle bracket must pass the
// entity. If the parser took strings under other keys, the url value x would turn up as a hint.
QByteArray plist(const QStringList &terms)
{
    QByteArray body = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>hints</key><array>";
    for (const QString &term : terms) {
        body += "<dict><key>term</key><string>" + term.toUtf8() + "</string><key>url</key><string>x</string></dict>";
    }
    body += "</array></dict></plist>";
    return body;
}

struct Asked {
    bool cancelled = false;
    std::optional<QStringList> hints;
};

// Turns a cancellation into a plain value, so a test can await several callers in turn without the
// first exception skipping the rest. The service is held by raw pointer and must outlive the task.
QCoro::Task<Asked> askPh(AppStoreSuggestService *service, std::shared_ptr<store_http::Cancel> cancel)
{
    Asked asked;
    try {
        auto hints = service->hints(QStringLiteral("ph"), QStringLiteral("us"), std::move(cancel));
        asked.hints = co_await std::move(hints);
    } catch (const store_http::CancelledError &) {
        asked.cancelled = true;
    }
    co_return asked;
}

QString termOf(const RecordedRequest &request)
{
    // The query arrives fully encoded; read it back the strict way.
    for (const QByteArray &pair : request.rawQuery.split('&')) {
        if (pair.startsWith("term=")) {
            // Five is the length of "term=". fromPercentEncoding leaves a plus sign alone, so a
            // space sent as + would not come back as a space, while photo%20 gives "photo " with
            // its space.
            return QUrl::fromPercentEncoding(pair.mid(5));
        }
    }
    return {};
}

} // namespace

class TestAppStorePopularity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lengths climb through 2, 4, 6, 8 and 11 as far as the term reaches and end with its full
    // length: 9 gives 2, 4, 6, 8, 9. When the full length is itself a step, as for 2 and 11, it is
    // not repeated.
    void probeLengths_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("0") << 0 << QList<int>{};
        QTest::newRow("1") << 1 << QList<int>{1};
        QTest::newRow("2") << 2 << QList<int>{2};
        QTest::newRow("3") << 3 << QList<int>{2, 3};
        QTest::newRow("9") << 9 << QList<int>{2, 4, 6, 8, 9};
        QTest::newRow("11") << 11 << QList<int>{2, 4, 6, 8, 11};
        QTest::newRow("12") << 12 << QList<int>{2, 4, 6, 8, 11, 12};
    }
    void probeLengths()
    {
        QFETCH(int, n);
        QFETCH(QList<int>, expected);
        QCOMPARE(PlayMetrics::probeLengths(n), expected);
    }

    void scores()
    {
        // The arguments are prefix length and zero-based place. The values fit 100 less 7 for each
        // letter past two and 3 for each place, held between 5 and 100: (4, 2) gives 100 - 14 - 6
        // = 80, and (15, 5) gives -6, raised to 5.
        QCOMPARE(PlayMetrics::popularityScore(2, 0), 100);
        QCOMPARE(PlayMetrics::popularityScore(4, 0), 86);
        QCOMPARE(PlayMetrics::popularityScore(4, 2), 80);
        QCOMPARE(PlayMetrics::popularityScore(8, 1), 55);
        QCOMPARE(PlayMetrics::popularityScore(11, 0), 37);
        QCOMPARE(PlayMetrics::popularityScore(15, 5), 5);
        QCOMPARE(PlayMetrics::popularityScore(1, 0), 100); // clamped
        // The pairs fit nine tenths of the popularity with halves rounded up: 5 gives 4.5, so 5,
        // and 25 gives 22.5, so 23. Rounding halves to even would fail here.
        for (auto [p, d] : {std::pair{5, 5}, {50, 45}, {95, 86}, {100, 90}, {0, 0}, {15, 14}, {25, 23}}) {
            QCOMPARE(PlayMetrics::difficulty(p), d);
        }
        QStringList ids;
        for (int i = 1; i <= 40; ++i) {
            ids << QString::number(i);
        }
        QCOMPARE(PlayMetrics::rankOf(ids, QStringLiteral("30")), 30);
        // Ranks count from 1 and stop at 30, so the 31st id gives 0 although it is in the list.
        QCOMPARE(PlayMetrics::rankOf(ids, QStringLiteral("31")), 0);
        QCOMPARE(PlayMetrics::rankOf(ids, QString()), 0);
    }

    void computePopularity_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("expectedProbes");
        QTest::addColumn<int>("expected"); // -1: nothing
        QTest::newRow("first hint for two letters") << "Photo" << QStringList{"ph"} << 100;
        // "ph" suggests photo and photos but not the whole term, so the search goes on. "phot" has
        // it at place 2, which gives 80, and the longer prefixes are not asked.
        QTest::newRow("third for four letters") << "photo editor" << QStringList{"ph", "phot"} << 80;
        QTest::newRow("never suggested")
            << "zzzz zzzz zz" << QStringList{"zz", "zzzz", "zzzz z", "zzzz zzz", "zzzz zzzz z", "zzzz zzzz zz"} << 5;
        QTest::newRow("one letter") << "q" << QStringList{"q"} << 5;
        QTest::newRow("two letters") << "qx" << QStringList{"qx"} << 5;
        QTest::newRow("blank") << "   " << QStringList{} << -1;
        // A failed probe ends the search with no result. Going on could give a low score that
        // looks real, although the failed prefix might have held the term.
        QTest::newRow("source fails") << "fail term" << QStringList{"fa"} << -1;
        // Each emoji is one code point but two UTF-16 units. Counting units would give lengths 2,
        // 4 and 6 instead of 2 and 3, and a first probe of a single emoji.
        QTest::newRow("code points, not UTF-16 units") << "😀😀😀" << QStringList{"😀😀", "😀😀😀"} << 5;
    }
    void computePopularity()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, expectedProbes);
        QFETCH(int, expected);
        auto probes = std::make_shared<QStringList>();
        // The outer lambda is no coroutine: it records the prefix during the call and returns the
        // inner task. The inner lambda takes the prefix as a parameter, which is kept in the
        // coroutine frame; a capture would live in the temporary lambda object and be gone if the
        // task resumed later.
        PlayMetrics::SuggestionSource source = [probes](QString prefix) -> QCoro::Task<std::optional<QStringList>> {
            probes->append(prefix);
            return [](QString p) -> QCoro::Task<std::optional<QStringList>> {
                if (p == QLatin1String("fa")) {
                    co_return std::nullopt;
                }
                if (p == QLatin1String("ph")) {
                    co_return QStringList{QStringLiteral("  PHOTO "), QStringLiteral("photos")};
                }
                if (p == QLatin1String("phot")) {
                    co_return QStringList{QStringLiteral("photos"), QStringLiteral("photo"), QStringLiteral("Photo Editor")};
                }
                co_return QStringList{QStringLiteral("other")};
            }(prefix);
        };
        const auto result = testkit::await(PlayMetrics::computePopularity(term, source));
        QCOMPARE(*probes, expectedProbes);
        QCOMPARE(result.value_or(-1), expected);
    }

    void parseHints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");
        // Text is trimmed and the empty hint dropped, but the second photo stays: duplicates are
        // not merged, so they still take up a place in the list.
        QTest::newRow("normal") << QString::fromUtf8(plist({" photo ", "photo editor", "", "photo"}))
                                << QStringList{"photo", "photo editor", "photo"} << "";
        QTest::newRow("empty array") << "<plist><dict><key>hints</key><array></array></dict></plist>" << QStringList{} << "";
        QTest::newRow("self-closing") << "<plist><dict><key>hints</key><array/><key>x</key><array><dict><key>term</key>"
                                         "<string>no</string></dict></array></dict></plist>"
                                      << QStringList{} << "";
        // Nesting has to be counted: the inner array closes before a2, and the self-closing one
        // opens no level. The string z is skipped because its key is not term, and outside because
        // it follows the end of the hints array.
        QTest::newRow("nested array finds its own end")
            << "<plist><dict><key> hints </key>\n<array ><dict><key>term</key><string>a1</string><key>l</key><array>"
               "<string>z</string></array><array/></dict><dict><key>term</key><string>a2</string></dict></array>"
               "<key>term</key><string>outside</string></dict></plist>"
            << QStringList{"a1", "a2"} << "";
        QTest::newRow("unclosed") << "<plist><dict><key>hints</key><array><dict><key>term</key><string>a</string>"
                                  << QStringList{} << "hints array is not closed";
        QTest::newRow("no hints key") << "<plist><dict><key>other</key><array></array></dict></plist>" << QStringList{}
                                      << "no hints array";
        QTest::newRow("not a plist") << "<html>hints</html>" << QStringList{} << "not a plist";
        const auto inHints = [](const char *entries) {
            return QStringLiteral("<plist><key>hints</key><array>") + QString::fromUtf8(entries) + QStringLiteral("</array></plist>");
        };
        QTest::newRow("white space around the key's word and between the tags")
            << inHints("<key>\t term \n</key> \r\n<string>a</string><key>\vterm\f</key>\f<string>b</string>")
            << QStringList{"a", "b"} << "";
        // In the first entry the no-break space makes the key a different word, in the second it
        // is text between key and string. QString::trimmed would strip it and let the first one
        // match.
        QTest::newRow("other spaces are not white space here")
            << inHints("<key>\u00a0term</key><string>a</string><key>term</key>\u00a0<string>b</string>") << QStringList{} << "";
        // The first term key is followed by another key, so b belongs to the second. After the
        // third comes a different tag, so c is not taken although a string follows.
        QTest::newRow("a term key without its string is passed over")
            << inHints("<key>term</key><key>term</key><string>b</string><key>term</key><strin><string>c</string>")
            << QStringList{"b"} << "";
        // Tags inside a hint stay as text, because the match ends at the first closing string tag.
        // Scanning goes on after that tag, so the stray e is skipped and the key inside the second
        // hint does not start a third.
        QTest::newRow("a hint runs to the first closing tag")
            << inHints("<key>term</key><string>c<string>d</string>e</string><key>term</key><string><key>term</key><string>f</string>")
            << QStringList{"c<string>d", "<key>term</key><string>f"} << "";
        // Here the array itself is closed and just the last string is open, so the hints found
        // before it are kept and no error is raised.
        QTest::newRow("a last hint never closed")
            << inHints("<key>term</key><string>a</string><key>term</key><string>b") << QStringList{"a"} << "";
        QTest::newRow("letter case counts") << inHints("<KEY>term</KEY><string>a</string><key>Term</key><string>b</string>")
                                            << QStringList{} << "";
        // Entities are decoded once, so the escaped ampersand before lt; does not go on to become
        // an angle bracket. References to zero, to the surrogate D800 and to values above 10FFFF,
        // the last Unicode code point, stay as written.
        QTest::newRow("entities")
            << "<plist><key>hints</key><array><key>term</key><string>caf&#233; &#xE9; &amp;lt; &quot;x&quot; &#0; "
               "&#xD800; &#99999999999; &#x110000;</string></array></plist>"
            << QStringList{QString::fromUtf8("café é &lt; \"x\" &#0; &#xD800; &#99999999999; &#x110000;")} << "";
    }
    void parseHints()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        try {
            const QStringList hints = AppStoreSuggestService::parseHints(text);
            // Reached when nothing was thrown, so a row that expects an error fails here. An
            // unexpected format error fails in the catch, where its text is compared with an empty
            // string.
            QVERIFY2(error.isEmpty(), "expected a format error");
            QCOMPARE(hints, expected);
        } catch (const StoreFormatError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
    }

    void hintRequest()
    {
        ScriptedHttpServer server;
        QByteArray body = plist({"ok"});
        body.insert(body.indexOf("ok"), "\xff\xfe "); // invalid UTF-8 is replaced, not fatal
        server.enqueue(ScriptedResponse::text(200, body, "text/xml"));
        AppStoreSuggestService service;
        service.baseUrl = server.baseUrl();
        const auto hints = testkit::await(service.hints(QStringLiteral("c++ & é"), QStringLiteral("US")));
        QVERIFY(hints);
        QCOMPARE(hints->size(), 1);
        QVERIFY(hints->first().endsWith(QLatin1String("ok")));
        const RecordedRequest request = server.lastRequest();
        QCOMPARE(request.path, QStringLiteral("/WebObjects/MZSearchHints.woa/wa/hints"));
        // A bare & would start a new parameter and a bare + can be read as a space, so both are
        // escaped; é goes out as its two UTF-8 bytes.
        QCOMPARE(request.rawQuery, QByteArray("clientApplication=Software&term=c%2B%2B%20%26%20%C3%A9"));
        QCOMPARE(request.header("X-Apple-Store-Front"), QByteArray("143441-1,29"));
        QCOMPARE(request.header("User-Agent"), QByteArray("iTunes/12.12 (Macintosh; OS X 10.15)"));
        QVERIFY(service.hasCachedHints(QStringLiteral("us"), QStringLiteral("c++ & é")));
    }

    void hintOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error") << 500 << QByteArray() << "App Store hints answered 500";
        QTest::newRow("not found") << 404 << QByteArray() << "";
        QTest::newRow("unreadable") << 200 << QByteArray("<html></html>") << "Could not read App Store hints response";
    }
    void hintOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        testkit::ScopedPreferenceStore prefs;
        testkit::ScopedFakeCrashlytics fake;
        // The fakes must be in place before initialize runs. The clear after it drops what
        // start-up may have recorded, so the list compared below holds reports from the hint
        // calls.
        testkit::await(CrashReportingService::instance().initialize(
            QStringLiteral("3"), QString::fromLatin1(CrashReportingService::kReleaseBundleId), QStringLiteral("1.0.1")));
        fake->clear();
        ScriptedHttpServer server;
        // The first call meets the failure and the second the good list. Were the failure cached,
        // the second call would return no hints and the request count would stay at 1.
        server.enqueue(ScriptedResponse::text(status, body));
        server.enqueue(ScriptedResponse::text(200, plist({"ph"})));
        AppStoreSuggestService service;
        service.baseUrl = server.baseUrl();
        QVERIFY(!testkit::await(service.hints(QStringLiteral("ph"), QStringLiteral("de"))));
        QVERIFY(!service.hasCachedHints(QStringLiteral("de"), QStringLiteral("ph")));
        // A failed prefix is asked again.
        QCOMPARE(testkit::await(service.hints(QStringLiteral("ph"), QStringLiteral("de"))).value(), QStringList{"ph"});
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.requests().first().header("X-Apple-Store-Front"), QByteArray("143443-1,29"));
        QStringList reasons;
        for (const auto &record : fake->errors) {
            reasons << record.reason;
        }
        QCOMPARE(reasons, reason.isEmpty() ? QStringList() : QStringList{reason});
    }

    // The 150 ms limit has to end the first probe, "ph". Neither the prefix nor the popularity may
    // be stored, or one slow moment would count as an answer for later calls.
    void timeoutGivesNothing()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::neverAnswer());
        AppStoreSuggestService service;
        service.baseUrl = server.baseUrl();
        service.requestTimeout = std::chrono::milliseconds(150);
        QVERIFY(!testkit::await(service.popularity(QStringLiteral("photo"), QStringLiteral("us"))));
        QVERIFY(!service.cachedPopularity(QStringLiteral("photo"), QStringLiteral("us")));
        QVERIFY(!service.hasCachedHints(QStringLiteral("us"), QStringLiteral("ph")));
    }

    void sharedInFlightRequest()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::text(200, plist({"photo"})).delayed(std::chrono::milliseconds(100)));
        AppStoreSuggestService service;
        service.baseUrl = server.baseUrl();
        auto both = [](AppStoreSuggestService *s) -> QCoro::Task<QList<std::optional<QStringList>>> {
            // A QCoro task starts running when it is created, so both calls are made before either
            // is awaited, and the delayed answer keeps the first request open meanwhile. The
            // spellings us and US must lead to the same pending request.
            auto first = s->hints(QStringLiteral("ph"), QStringLiteral("us"));
            auto second = s->hints(QStringLiteral("ph"), QStringLiteral("US"));
            QList<std::optional<QStringList>> out;
            out << co_await std::move(first);
            out << co_await std::move(second);
            co_return out;
        };
        const auto results = testkit::await(both(&service));
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(results.at(0).value(), QStringList{"photo"});
        QCOMPARE(results.at(1).value(), QStringList{"photo"});
    }

    // Workers of a discovery scan ask with a Cancel each: they too share the prefix's request,
    // one worker giving up leaves it to the others, and once all gave up the prefix is asked anew.
    void cancellableCallersShareTheRequest_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::addColumn<bool>("cancelSecond");
        QTest::newRow("nobody gives up") << false << false;
        QTest::newRow("one gives up") << true << false;
        QTest::newRow("both give up") << true << true;
    }

    void cancellableCallersShareTheRequest()
    {
        QFETCH(bool, cancelFirst);
        QFETCH(bool, cancelSecond);
        ScriptedHttpServer server;
        // A handler can answer repeated requests, which the last row needs: after both callers
        // gave up, the same prefix is asked again.
        server.setHandler([](const RecordedRequest &) -> std::optional<ScriptedResponse> {
            return ScriptedResponse::text(200, plist({"photo"})).delayed(std::chrono::milliseconds(100));
        });
        AppStoreSuggestService service;
        service.baseUrl = server.baseUrl();
        auto first = std::make_shared<store_http::Cancel>();
        auto second = std::make_shared<store_http::Cancel>();
        auto both = [&]() -> QCoro::Task<QList<Asked>> {
            auto a = askPh(&service, first);
            auto b = askPh(&service, second);
            // The cancels come after both calls, so each caller has already joined the request
            // when it gives up.
            if (cancelFirst) first->cancel();
            if (cancelSecond) second->cancel();
            QList<Asked> out;
            out << co_await std::move(a);
            out << co_await std::move(b);
            co_return out;
        };
        const QList<Asked> asked = testkit::await(both());
        QCOMPARE(asked.at(0).cancelled, cancelFirst);
        QCOMPARE(asked.at(1).cancelled, cancelSecond);
        for (const Asked &one : asked) {
            if (!one.cancelled) QCOMPARE(one.hints.value(), QStringList{"photo"});
        }
        QCOMPARE(service.hasCachedHints(QStringLiteral("us"), QStringLiteral("ph")), !(cancelFirst && cancelSecond));
        // The next caller gets the answer: from the cache, or from a new request when everyone
        // had given up on the first.
        QCOMPARE(testkit::await(service.hints(QStringLiteral("ph"), QStringLiteral("us"))).value(), QStringList{"photo"});
        // One remaining caller is enough to keep the request alive and its answer cached, so the
        // later call adds none.
        if (!(cancelFirst && cancelSecond)) QCOMPARE(server.requestCount(), 1);
    }

    void popularityCachesAndProbes()
    {
        ScriptedHttpServer server;
        server.setHandler([](const RecordedRequest &request) -> std::optional<ScriptedResponse> {
            const QString term = termOf(request);
            if (term == QLatin1String("phot")) {
                return ScriptedResponse::text(200, plist({"photos", "photo booth", "photo editor"}));
            }
            return ScriptedResponse::text(200, plist({"other"}));
        });
        AppStoreSuggestService service;
        service.baseUrl = server.baseUrl();
        QCOMPARE(testkit::await(service.popularity(QStringLiteral(" Photo Editor"), QStringLiteral("us"))).value(), 80);
        QStringList asked;
        for (const auto &r : server.requests()) {
            asked << termOf(r);
        }
        QCOMPARE(asked, QStringList({"ph", "phot"}));
        // Cached: no further request.
        QCOMPARE(testkit::await(service.popularity(QStringLiteral("photo editor"), QStringLiteral("US"))).value(), 80);
        QCOMPARE(server.requestCount(), 2);
        // "photo " keeps its trailing space as a probe.
        testkit::await(service.popularity(QStringLiteral("photo booth x"), QStringLiteral("us")));
        // The probes of "photo booth x" are 2, 4, 6, 8, 11 and 13 characters long, so the third is
        // the first new request and stands at index 2, behind the two made above.
        QCOMPARE(termOf(server.requests().at(2)), QStringLiteral("photo ")); // "ph" and "phot" come from the cache
        QVERIFY(server.requests().at(2).rawQuery.endsWith("term=photo%20"));
        // Outside the storefront map: nothing, without a request.
        const int before = server.requestCount();
        QVERIFY(!testkit::await(service.popularity(QStringLiteral("photo"), QStringLiteral("zz"))));
        QCOMPARE(server.requestCount(), before);
        // A remembered popularity wins.
        service.rememberPopularity(QStringLiteral("Photo Editor"), QStringLiteral("us"), 40);
        QCOMPARE(testkit::await(service.popularity(QStringLiteral("photo editor"), QStringLiteral("us"))).value(), 40);
        // Zero does not replace a stored value, so 40 stays. A rank check shows 0 when hints fail,
        // and storing that would wipe out a real score.
        service.rememberPopularity(QStringLiteral("Photo Editor"), QStringLiteral("us"), 0);
        QCOMPARE(service.cachedPopularity(QStringLiteral("photo editor"), QStringLiteral("us")).value(), 40);
    }
};

// A QCoreApplication is enough, since the tests need an event loop but no windows. The moc file is
// included because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAppStorePopularity)
#include "tst_app_store_popularity.moc"
