// Outside texts built to make a scan do the most work: each reader on such a text of 256 KB, 1 MB
// and 2 MB (the argument, in KB). Every figure should grow in step with the size, and stay under
// 50 ms at 2 MB.
#include "services/crash/local_crashlytics_backend.h"
#include "services/engine/keyword_candidates.h"
#include "services/server_communication/base_server_service.h"
#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "services/stores/store_lookup_types.h"
#include "utils/outside_json.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

qsizetype bytesOf(const benchmark::State &state) { return qsizetype(state.range(0)) * 1024; }

// `piece` repeated to fill `size` characters, between `head` and `tail`.
QString filled(const QString &head, const QString &piece, const QString &tail, qsizetype size)
{
    QString text = head;
    text.reserve(size + tail.size());
    while (text.size() + piece.size() <= size) {
        text += piece;
    }
    return text + tail;
}

void run(benchmark::State &state, const QString &text, const std::function<void(const QString &)> &read)
{
    for (auto _ : state) {
        read(text);
    }
    state.counters["bytes"] = double(text.size());
}

void hints(const QString &text)
{
    try {
        benchmark::DoNotOptimize(AppStoreSuggestService::parseHints(text));
    } catch (const std::exception &) {
    }
}

// The hints answer: many term entries whose string element is never closed.
void BM_HintsUnclosedString(benchmark::State &state)
{
    run(state,
        filled(QStringLiteral("<plist><dict><key>hints</key><array>"),
               QStringLiteral("<dict><key>term</key><string>x"), QStringLiteral("</array></dict></plist>"),
               bytesOf(state)),
        hints);
}

// The hints answer: term keys without a string, and string elements without a term key.
void BM_HintsHalfEntries(benchmark::State &state)
{
    run(state,
        filled(QStringLiteral("<plist><dict><key>hints</key><array>"),
               QStringLiteral("<key> term \n</key> <key>term</key><strin <string>a</string>"),
               QStringLiteral("</array></dict></plist>"), bytesOf(state)),
        hints);
}

// The hints answer: nested arrays that are never closed, and references never ended.
void BM_HintsOpenArraysAndReferences(benchmark::State &state)
{
    run(state,
        filled(QStringLiteral("<plist><dict><key>hints</key><array><dict><key>term</key><string>"),
               QStringLiteral("<array >&#12&#x1f<array"), QStringLiteral("</string></dict></array></dict></plist>"),
               bytesOf(state)),
        hints);
}

void description(const QString &text) { benchmark::DoNotOptimize(PlayStoreService::htmlToText(text)); }

// A description with a "<" that is never followed by a ">".
void BM_DescriptionOpenTags(benchmark::State &state)
{
    run(state, filled(QStringLiteral("Notes "), QStringLiteral("a <b"), QString(), bytesOf(state)), description);
}

// A description of break tags that never end, and references that never end.
void BM_DescriptionBreaksAndReferences(benchmark::State &state)
{
    run(state, filled(QString(), QStringLiteral("<br  \t&#12&#x&#xab<BR /"), QString(), bytesOf(state)), description);
}

// A Play page of data-block starts that never end their script.
void BM_PlayPageOpenBlocks(benchmark::State &state)
{
    run(state,
        filled(QStringLiteral("<html>"), QStringLiteral(">AF_initDataCallback({key: 'x', data:[1"), QString(),
               bytesOf(state)),
        [](const QString &text) { benchmark::DoNotOptimize(PlayStoreService::parseScriptData(text)); });
}

// A backend answer of one value nested as deep as the text allows.
void BM_BackendAnswerDeep(benchmark::State &state)
{
    const qsizetype half = bytesOf(state) / 2;
    HttpAnswer answer;
    answer.statusCode = 200;
    answer.contentType = "application/json";
    answer.body = QByteArray(half, '[') + QByteArray(half, ']');
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(AnswerReader::decodeBodyCamel(answer));
        } catch (const std::exception &) {
        }
        try {
            benchmark::DoNotOptimize(AnswerReader::decodeBody(answer));
        } catch (const std::exception &) {
        }
    }
    state.counters["bytes"] = double(answer.body.size());
}

// A Play batch answer nested as deep as the text allows.
void BM_PlayBatchDeep(benchmark::State &state)
{
    const qsizetype half = bytesOf(state) / 2;
    run(state, QStringLiteral(")]}'\n") + QString(half, u'[') + QString(half, u']'), [](const QString &text) {
        try {
            benchmark::DoNotOptimize(PlayStoreService::parseSuggestResponse(text));
        } catch (const std::exception &) {
        }
    });
}

// A long name made of one would-be domain name that never names a known one.
void BM_CandidateDomainWords(benchmark::State &state)
{
    run(state, filled(QString(), QStringLiteral("a-b-c-d.e-f-"), QStringLiteral(".comx"), bytesOf(state)), [](const QString &text) {
        benchmark::DoNotOptimize(KeywordCandidates::candidatesFromText(text, QString(), false));
    });
}

// An error message made of would-be tokens, as a server's error text may be.
void BM_RedactTokenLikeText(benchmark::State &state)
{
    run(state, filled(QString(), QStringLiteral("eyJ-"), QStringLiteral(".x"), bytesOf(state)),
        [](const QString &text) { benchmark::DoNotOptimize(redactSecrets(text)); });
}

void sizes(benchmark::internal::Benchmark *b) { b->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond); }

} // namespace

BENCHMARK(BM_HintsUnclosedString)->Apply(sizes);
BENCHMARK(BM_HintsHalfEntries)->Apply(sizes);
BENCHMARK(BM_HintsOpenArraysAndReferences)->Apply(sizes);
BENCHMARK(BM_DescriptionOpenTags)->Apply(sizes);
BENCHMARK(BM_DescriptionBreaksAndReferences)->Apply(sizes);
BENCHMARK(BM_PlayPageOpenBlocks)->Apply(sizes);
BENCHMARK(BM_BackendAnswerDeep)->Apply(sizes);
BENCHMARK(BM_PlayBatchDeep)->Apply(sizes);
BENCHMARK(BM_CandidateDomainWords)->Apply(sizes);
BENCHMARK(BM_RedactTokenLikeText)->Apply(sizes);
BENCHMARK_MAIN();
