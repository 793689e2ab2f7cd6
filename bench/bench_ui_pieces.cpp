// Painting cost of the keyword table's row pieces and of the blurred backdrop behind a dialog.
//
//   bench_ui_pieces --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/app_theme.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/motion.h"
#include "support/scripted_http_server.h"
#include "system/theme/current_theme.h"
#include "system/theme/system_appearance.h"
#include "system/theme/theme_data.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <memory>

namespace {

// The frame is 1200 pixels wide and kRows * kRowHeight = 30 * 38 = 1140 high, so the last row
// starts at 29 * 38 = 1102 and just fits. A change to the row count or height resizes the frame
// with it.
constexpr int kRows = 30;
constexpr int kRowHeight = 38;
constexpr int kWidth = 1200;

// The inputs of one table row, built before timing starts so that the measured loop only paints
// and never formats strings.
struct Row {
    QString keyword;
    QString country;
    pieces::RankBadgeState rank;
    int change;
    int popularity, difficulty, relevance;
    bool newEntry;
    QStringList icons;
};

// The hue steps by 37 modulo 360, which share no factor, so the 60 icons all differ in colour:
// icon 10 gets 370 % 360 = 10.
QByteArray iconPng(int i)
{
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 180, 220));
    QPainter p(&image);
    p.setBrush(Qt::white);
    p.drawEllipse(30, 30, 60, 60);
    // Ends the painter before encoding, so the image is no longer being painted on when it is
    // saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Serves 60 distinct icons and waits until the cache holds every one of them.
struct LoadedIcons {
    testkit::ScriptedHttpServer server;
    QStringList addresses;

    LoadedIcons()
    {
        for (int i = 0; i < 60; ++i) {
            const QString path = QStringLiteral("/icon/%1.png").arg(i);
            server.route("GET", path, testkit::ScriptedResponse::ok(iconPng(i), "image/png"));
            addresses.append(server.url(path).toString());
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            bool all = true;
            // The cache is asked before `all` is tested. With the operands swapped, the first icon
            // that is not ready would short-circuit the rest, and those would not be asked for in
            // this pass. The size matches the 24 x 24 rectangle that paintViewport draws into.
            for (const QString &a : addresses)
                all = ImageCache::instance().picture(a, QSize(24, 24)).state == ImageCache::State::ready && all;
            if (all)
                break;
            // The server and the replies need the event loop, so the wait has to process events
            // instead of sleeping. The loop gives up after 10 s.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
};

// Every value follows from the row index, so each run paints the same mix. Row 10 gets country
// "de", rank 170 % 160 = 10, change 0 - 2 = -2, popularity 130 % 101 = 29, difficulty 88 and
// relevance 70, and is no new entry.
QList<Row> sampleRows(const QStringList &icons)
{
    QList<Row> rows;
    for (int i = 0; i < kRows; ++i) {
        Row r;
        r.keyword = QStringLiteral("habit tracker keyword number %1 with a longer tail").arg(i);
        r.country = i % 3 == 0 ? QStringLiteral("us") : i % 3 == 1 ? QStringLiteral("de") : QStringLiteral("ae");
        r.rank.rank = (i * 17) % 160;
        r.change = (i % 5) - 2;
        r.popularity = (i * 13) % 101;
        r.difficulty = (i * 29) % 101;
        r.relevance = (i * 7) % 101;
        r.newEntry = i % 4 == 0;
        // The 30 rows take 120 icons in sequence, so a list of 60 is used exactly twice and row 15
        // starts again at icon 0. The empty check also keeps the modulo from dividing by zero.
        for (int k = 0; k < 4; ++k)
            r.icons.append(icons.isEmpty() ? QString() : icons[(i * 4 + k) % icons.size()]);
        rows.append(r);
    }
    return rows;
}

// One frame of a 30-row viewport: every row piece of every row, the way the table's delegate paints.
void paintViewport(QPainter &p, const QList<Row> &rows, const pieces::StatusBadgeLook &newLook)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const QFont keywordFont = pieces::font(13, QFont::Medium);
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        const double top = i * kRowHeight;
        double x = 8;
        // Font and pen are set again for each row because the piece painters share this painter,
        // and the keyword must not depend on the state they leave behind.
        p.setFont(keywordFont);
        p.setPen(c.textPrimary);
        p.drawText(QRectF(x, top, 220, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, r.keyword);
        // x runs through the column edges: 8, 228, 284, 354, 404. Each step has to match the width
        // given to the piece before it, or columns overlap.
        x += 220;
        pieces::paintCountryBadge(p, QRectF(x, top, 56, kRowHeight), r.country);
        x += 56;
        pieces::paintRankBadge(p, QRectF(x + 4, top, 62, kRowHeight), r.rank, false, 0);
        x += 70;
        if (r.newEntry)
            pieces::paintStatusBadge(p, QRectF(x, top, 50, kRowHeight), newLook);
        // Advances even without a badge, so the later columns stay aligned in all rows.
        x += 50;
        pieces::paintChangeChip(p, QRectF(x, top, pieces::kChangeChipWidth, kRowHeight), r.change);
        x += pieces::kChangeChipWidth;
        pieces::paintStatBar(p, QRectF(x, top, 100, kRowHeight), r.popularity, c.green);
        x += 100;
        pieces::paintStatBar(p, QRectF(x, top, 100, kRowHeight), r.difficulty, c.orange);
        x += 100;
        pieces::paintStatBar(p, QRectF(x, top, 100, kRowHeight), r.relevance, c.teal);
        x += 100;
        // Icons are 24 wide on a 28 pitch, and the offset of 7 centres them in the row: (38 - 24)
        // / 2.
        for (const QString &icon : r.icons) {
            pieces::AppIconLook look;
            look.iconUrl = icon;
            pieces::paintAppIcon(p, QRectF(x + 2, top + 7, 24, 24), look);
            x += 28;
        }
    }
}

// Rows, badge look and frame are prepared once outside the loop. An iteration covers clearing the
// frame, setting up the painter and painting all rows.
void runViewport(benchmark::State &state, const QStringList &icons)
{
    const QList<Row> rows = sampleRows(icons);
    const pieces::StatusBadgeLook newLook = pieces::newEntryBadge(QStringLiteral("N"), true);
    QImage frame(kWidth, kRows * kRowHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(CurrentTheme::instance().colors().background);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        paintViewport(p, rows, newLook);
        p.end();
        // Keeps the compiler from treating the painted pixels as unused.
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_ViewportWithLoadedIcons(benchmark::State &state)
{
    // The library may call this function several times while it settles on an iteration count, and
    // once more per repetition; the static pointer loads the icons only the first time. It is
    // never deleted, so the server does not outlive QApplication into static destruction.
    static LoadedIcons *icons = new LoadedIcons();
    runViewport(state, icons->addresses);
}
BENCHMARK(BM_ViewportWithLoadedIcons)->Unit(benchmark::kMillisecond);

// The empty list gives every icon an empty address, so the difference to the benchmark above is
// the cost of drawing loaded pictures.
void BM_ViewportWithPlaceholders(benchmark::State &state) { runViewport(state, {}); }
BENCHMARK(BM_ViewportWithPlaceholders)->Unit(benchmark::kMillisecond);

// A 1440 x 900 window with some content, for the dialog backdrop.
QWidget *backdropWindow()
{
    // Built on the first call and shared by all backdrop benchmarks, so they measure the same
    // content. That call needs a running QApplication.
    static QWidget *window = [] {
        auto *w = new QWidget;
        w->setAttribute(Qt::WA_StyledBackground);
        w->setAutoFillBackground(true);
        auto *grid = new QGridLayout(w);
        // Fills 30 rows of 4 columns: label 5 lands in row 1, column 1.
        for (int i = 0; i < 120; ++i)
            grid->addWidget(new QLabel(QStringLiteral("Row %1 of the keyword table, habit tracker").arg(i)), i / 4, i % 4);
        w->resize(1440, 900);
        w->show();
        QApplication::processEvents();
        w->grab(); // the first rendering fills the font and style caches
        return w;
    }();
    return window;
}

// What the blur-dialog opener does when a dialog opens: the window painted at half scale, blurred.
void BM_DialogBackdrop1440x900(benchmark::State &state)
{
    QWidget *window = backdropWindow();
    for (auto _ : state) {
        QImage blurred = dialogBackdrop(window);
        benchmark::DoNotOptimize(blurred.constBits());
    }
}
BENCHMARK(BM_DialogBackdrop1440x900)->Unit(benchmark::kMillisecond);

// Together with the blur-only benchmark below, this splits the backdrop's cost into its two
// stages.
void BM_DialogBackdropSnapshotOnly(benchmark::State &state)
{
    QWidget *window = backdropWindow();
    for (auto _ : state) {
        QImage shot = halfScaleSnapshot(window);
        benchmark::DoNotOptimize(shot.constBits());
    }
}
BENCHMARK(BM_DialogBackdropSnapshotOnly)->Unit(benchmark::kMillisecond);

void BM_DialogBackdropBlurOnly(benchmark::State &state)
{
    QWidget *window = backdropWindow();
    const QImage shot = halfScaleSnapshot(window);
    // The radius of 3 is in logical pixels of the full window. Multiplying by the pixel ratio and
    // halving fits it to the half-scale picture: 1.5 at ratio 1, 3 at ratio 2.
    const double sigma = 3.0 * window->devicePixelRatioF() / 2.0;
    for (auto _ : state) {
        QImage blurred = blurImage(shot, sigma);
        benchmark::DoNotOptimize(blurred.constBits());
    }
}
BENCHMARK(BM_DialogBackdropBlurOnly)->Unit(benchmark::kMillisecond);

// The earlier way, for comparison: a full-size grab, halved with Qt's smooth scaling, then blurred.
void BM_DialogBackdropFullGrabThenHalve(benchmark::State &state)
{
    QWidget *window = backdropWindow();
    const double sigma = 3.0 * window->devicePixelRatioF() / 2.0;
    for (auto _ : state) {
        const QImage shot = window->grab().toImage();
        const QImage half = shot.scaled(shot.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage blurred = blurImage(half, sigma);
        benchmark::DoNotOptimize(blurred.constBits());
    }
}
BENCHMARK(BM_DialogBackdropFullGrabThenHalve)->Unit(benchmark::kMillisecond);

// Subtracting this from the benchmark above leaves the cost of halving and blurring.
void BM_DialogBackdropFullGrabOnly(benchmark::State &state)
{
    QWidget *window = backdropWindow();
    for (auto _ : state) {
        QImage shot = window->grab().toImage();
        benchmark::DoNotOptimize(shot.constBits());
    }
}
BENCHMARK(BM_DialogBackdropFullGrabOnly)->Unit(benchmark::kMillisecond);

// One frame of an open dialog's layer without its content: the backdrop, the veil and the glow
// (the fade repaints this on every frame). Registered last: the open layer covers the window.
void BM_DialogLayerFrame(benchmark::State &state)
{
    QWidget *window = backdropWindow();
    // Stays set for the rest of the process, so a benchmark registered after this one would run
    // with it too.
    Motion::setStill(true);
    BlurDialogLayer *layer = openBlurDialog(
        [](DialogScope) {
            auto *content = new QWidget;
            content->setFixedSize(480, 320);
            return content;
        },
        window);
    // Sized in device pixels and tagged with the ratio, so the layer paints in logical coordinates
    // at full resolution: 2880 x 1800 at ratio 2.
    QImage frame((QSizeF(window->size()) * window->devicePixelRatioF()).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(window->devicePixelRatioF());
    layer->render(&frame, QPoint(), QRegion(), QWidget::DrawWindowBackground); // the first frame builds the caches
    for (auto _ : state) {
        QPainter painter(&frame);
        // The flags omit DrawChildren, which is what leaves the dialog's content out of the frame.
        layer->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    // The window is shared and this function can be called again, so the layer is dismissed before
    // the next call opens another.
    layer->dismiss();
    QApplication::processEvents();
}
BENCHMARK(BM_DialogLayerFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must happen before QApplication is constructed, which reads the variable. A platform set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installApplicationFonts();
    // A fixed brightness and the fallback accent keep the painted colours independent of the
    // machine's own appearance settings.
    applyTheme(ThemeData::build(ThemeData::Brightness::dark, SystemAppearance::fallbackAccent()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
