// Candidate extraction for one country with a long description and long title and keyword fields.
#include "services/engine/keyword_candidates.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

namespace {

// Returns exactly 4000 characters: the sentences repeat in order, separated by spaces, and the
// final cut can fall in the middle of one. They mix plain prose with accented letters, a link, a
// bare domain, a bullet and numbers, so the extraction meets more than simple English words.
QString longDescription()
{
    const QStringList sentences = {
        QStringLiteral("Capture stunning moments with professional camera controls and manual focus."),
        QStringLiteral("Edit photos fast with vintage filters, film grain, light leaks and colour grading presets."),
        QStringLiteral("Share collages with friends on every social network in one tap!"),
        QStringLiteral("Remove backgrounds, retouch portraits and smooth skin with smart brushes."),
        QStringLiteral("Création de cartes, éditeur de vidéo et effets spéciaux inclus."),
        QStringLiteral("Visit https://example.com/help or snapstudio.app for tutorials • 100 new stickers weekly."),
        QStringLiteral("Organise albums, tag people, and back up your library securely to the cloud."),
    };
    QString text;
    int i = 0;
    // The length is tested before each append, so the text may overrun 4000 by part of a sentence,
    // which left() then removes. The modulo starts again at the first sentence after the last one.
    while (text.size() < 4000) {
        text += sentences[i % sentences.size()] + QLatin1Char(' ');
        ++i;
    }
    return text.left(4000);
}

// The input is built once before the loop, so the measured time is that of extract() alone.
void BM_ExtractCandidates(benchmark::State &state)
{
    KeywordCandidates::Input input;
    input.appName = QStringLiteral("Snap Studio Photo Editor Collage Maker Filters Camera Retouch Beauty Lab");
    input.subtitle = QStringLiteral("Vintage film effects, portrait retouch, background eraser and sticker art");
    input.keywordField = QStringLiteral("photo,editor,collage,filter,camera,retouch,beauty,selfie,vintage,film,grain,sticker");
    input.promotionalText = QStringLiteral("New: AI background eraser and 40 film presets");
    input.country = QStringLiteral("us");
    input.extraAsoFields = Json{{"asoSubtitle", "Film camera and photo collage"}, {"asoKeywords", "pic,art,frame,blur"}};
    input.regionMetadata = Json{{"appDescription", longDescription().toStdString()},
                                {"appDeveloper", "Snap Studio Labs"},
                                {"appGenres", Json::array({"Photo & Video", "Graphics & Design"})}};
    std::size_t count = 0;
    for (auto _ : state) {
        const QStringList candidates = KeywordCandidates::extract(input);
        // Overwritten on each pass rather than summed: the input never changes, so the counter
        // gives the candidates of one extraction.
        count = std::size_t(candidates.size());
        benchmark::DoNotOptimize(candidates.constData());
    }
    state.counters["candidates"] = double(count);
}
BENCHMARK(BM_ExtractCandidates)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
