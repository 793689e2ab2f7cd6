#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/motion.h"

#include "utils/outside_text.h"

#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/worker_card.h"
#include "resources/widgets/progress/animated_fade_size.h"
#include "resources/widgets/progress/animated_worker_card.h"
#include "resources/widgets/progress/refresh_progress.h"
#include "resources/widgets/progress/timed_progress_bar.h"
#include "resources/widgets/shared/hole_painters.h"
#include "resources/widgets/shared/resize_handle.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

std::int64_t nowMicros()
{
    return TimeSource::instance().wallMicros();
}

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// The figures of one of the two refreshes for its bar: its count and the time left at the
// stored pace.
TimedProgressBar::Values runValues(const RefreshProgress &progress, const RefreshProgress::Run &run)
{
    TimedProgressBar::Values v;
    v.completed = run.completed;
    v.total = run.total;
    v.label = translate(QStringLiteral("progress_refreshing_keywords"));
    v.secondsLeft = progress.secondsLeft(run, nowMicros());
    // Checks that could not be made, and workers waiting on a store that does not answer, are
    // told while the run goes on.
    if (run.storeUnreachable()) v.alerts << translate(QStringLiteral("progress_stores_unreachable"));
    if (run.failed > 0) {
        v.alerts << translate(QStringLiteral("progress_not_checked")).replace(QStringLiteral("{n}"), QString::number(run.failed));
    }
    return v;
}

// A section's title: small bold grey text, cut with an ellipsis (the whole text as tooltip).
EllipsisText *sectionTitle(QWidget *parent, QVBoxLayout *into)
{
    auto *title = new EllipsisText(QString(), parent);
    QFont font = title->font();
    font.setPixelSize(11);
    font.setBold(true);
    title->setFont(font);
    auto *box = new QHBoxLayout;
    box->setContentsMargins(12, 6, 12, 2);
    box->addWidget(title);
    into->addLayout(box);
    return title;
}

} // namespace

// --- Panel ------------------------------------------------------------------------------------

WorkerPanel::WorkerPanel(WorkerPanelSources sources, QWidget *parent)
    : QWidget(parent), m_width(std::move(sources.width)), m_resize(std::move(sources.resize)),
      m_progress(sources.progress ? sources.progress : new RefreshProgressModel(this))
{
    setObjectName(QStringLiteral("WorkerPanel"));
    worker_card::findCountryTextFallback();
    // The handle and the box are placed by hand (placeBox()): while the panel slides, the box
    // keeps its width and stays aligned to the panel's right edge.
    m_handle = new ResizeHandle(this);
    m_box = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(m_box);
    // The card sits in the hole the margin painter leaves: 20 from the top, the bottom and the
    // window's outer edge (set by direction in applyValue()).
    m_boxLayout = boxLayout;
    m_card = new QWidget(m_box);
    m_card->setObjectName(QStringLiteral("WorkerPanelCard"));
    boxLayout->addWidget(m_card);
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(2, 12, 2, 8);
    cardLayout->setSpacing(0);
    auto *scroll = new QScrollArea(m_card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    cardLayout->addWidget(scroll);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll->setWidget(content);

    auto progress = [this] { return m_progress->current(); };

    m_manualSection = new QWidget(content);
    auto *manual = new QVBoxLayout(m_manualSection);
    manual->setContentsMargins(0, 0, 0, 6);
    manual->setSpacing(0);
    m_manualTitle = sectionTitle(m_manualSection, manual);
    m_manualTitle->setObjectName(QStringLiteral("WorkerPanelManualTitle"));
    m_manualBar = new TimedProgressBar(TimedProgressBar::Style::refresh, [progress] {
        const RefreshProgress now = progress();
        return runValues(now, now.manual);
    });
    manual->addWidget(new AnimatedFadeSize(m_manualBar, AnimatedFadeSize::Start::onShow, m_manualSection));
    m_manualCards = new QVBoxLayout;
    m_manualCards->setSpacing(0);
    manual->addLayout(m_manualCards);
    column->addWidget(m_manualSection);

    m_autoSection = new QWidget(content);
    auto *automatic = new QVBoxLayout(m_autoSection);
    automatic->setContentsMargins(0, 0, 0, 6);
    automatic->setSpacing(0);
    m_autoTitle = sectionTitle(m_autoSection, automatic);
    m_autoTitle->setObjectName(QStringLiteral("WorkerPanelAutoTitle"));
    m_preparingBar = new TimedProgressBar(TimedProgressBar::Style::preparing, [progress] {
        const RefreshProgress now = progress();
        TimedProgressBar::Values v;
        v.completed = now.loadedPages;
        v.total = now.totalPages;
        v.label = translate(QStringLiteral("progress_preparing"));
        return v;
    });
    m_preparingBox = new AnimatedFadeSize(m_preparingBar, AnimatedFadeSize::Start::onShow, m_autoSection);
    automatic->addWidget(m_preparingBox);
    m_autoBar = new TimedProgressBar(TimedProgressBar::Style::refresh, [progress] {
        const RefreshProgress now = progress();
        return runValues(now, now.automatic);
    });
    m_autoBox = new AnimatedFadeSize(m_autoBar, AnimatedFadeSize::Start::onShow, m_autoSection);
    automatic->addWidget(m_autoBox);
    m_autoCards = new QVBoxLayout;
    m_autoCards->setSpacing(0);
    automatic->addLayout(m_autoCards);
    column->addWidget(m_autoSection);
    column->addStretch();

    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(easeInOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyValue(v.toDouble()); });
    // Once the panel has slid in, while the run still prepares, a turn of its own readies the text
    // engine for the cards' country line (otherwise the first card's drawing pays for it).
    connect(&m_animation, &QAbstractAnimation::finished, this, [this] {
        if (m_shown) spawnDetached(worker_card::prepareCountryText(this));
    });

    connect(m_handle, &ResizeHandle::dragged, this, [this](int dx) {
        if (!m_resize) return;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        m_resize((m_width ? m_width() : defaultWidth) + (rtl ? dx : -dx));
    });
    connect(m_progress, &RefreshProgressModel::changed, this, &WorkerPanel::onChanges);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] {
        rebuildContent();
        update();
    });

    // A panel made while a refresh runs is shown at once, without sliding in.
    m_shown = m_progress->current().anyRunning();
    applyValue(m_shown ? 1.0 : 0.0);
    rebuildContent();
}

WorkerPanel::~WorkerPanel() = default;

int WorkerPanel::panelWidth() const
{
    return int(m_width ? m_width() : defaultWidth);
}

QSize WorkerPanel::sizeHint() const
{
    return QSize(int(std::round((panelWidth() + 6) * m_value)), 400);
}

void WorkerPanel::placeBox()
{
    // The whole panel (handle and box) keeps its width and its right edge; what the sliding
    // width leaves out is cut on the left.
    const int box = panelWidth();
    const int offset = width() - (box + 6);
    if (layoutDirection() == Qt::RightToLeft) {
        m_box->setGeometry(offset, 0, box, height());
        m_handle->setGeometry(offset + box, 0, 6, height());
    } else {
        m_handle->setGeometry(offset, 0, 6, height());
        m_box->setGeometry(offset + 6, 0, box, height());
    }
}

void WorkerPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBox();
}

void WorkerPanel::applyValue(double value)
{
    m_value = value;
    // The content fades with the frame while the panel slides; the effect is there only while
    // it slides, so a panel standing open draws its content plainly.
    if (value > 0.0 && value < 1.0) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_card);
            m_card->setGraphicsEffect(effect);
        }
        effect->setOpacity(value);
    } else if (m_card->graphicsEffect()) {
        m_card->setGraphicsEffect(nullptr);
    }
    if (value <= 0.0) {
        setFixedWidth(0);
        hide();
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_boxLayout->setContentsMargins(rtl ? 20 : 0, 20, rtl ? 0 : 20, 20);
    setFixedWidth(int(std::round((panelWidth() + 6) * value)));
    placeBox();
    show();
    update();
}

void WorkerPanel::onChanges()
{
    const bool running = m_progress->current().anyRunning();
    const int duration = Motion::ms(600);
    if (running != m_shown) {
        m_shown = running;
        if (duration <= 0) {
            m_animation.stop();
            applyValue(running ? 1.0 : 0.0);
        } else {
            m_animation.setDuration(duration);
            m_animation.setDirection(running ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
            if (m_animation.state() != QAbstractAnimation::Running) {
                m_animation.start();
                m_animation.setCurrentTime(int(m_value * duration));
            }
        }
    }
    if (m_value > 0 || running) {
        if (m_animation.state() != QAbstractAnimation::Running && m_value > 0) {
            setFixedWidth(int(std::round((panelWidth() + 6) * m_value)));
        }
        placeBox();
    }
    // Also once hidden: a stopped run's cards go now.
    rebuildContent();
}

void WorkerPanel::rebuildContent()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const RefreshProgress progress = m_progress->current();

    // The cards live while their run does: a stopped run's cards go, so the next run's cards grow
    // in from nothing rather than shrinking away from the last run's workers.
    auto clearSlots = [](QList<AnimatedWorkerCard *> &cards) {
        qDeleteAll(cards);
        cards.clear();
    };
    auto syncSlots = [](QList<AnimatedWorkerCard *> &cards, QVBoxLayout *layout, const refresh_estimate::Workers &workers,
                        QWidget *owner) {
        while (cards.size() < workers.size()) {
            auto *card = new AnimatedWorkerCard(owner);
            layout->addWidget(card);
            cards.append(card);
        }
        for (qsizetype i = 0; i < cards.size(); ++i) {
            cards[i]->setState(i < workers.size() ? workers[i] : std::nullopt);
        }
    };

    m_manualTitle->setTextColor(c.textTertiary);
    m_autoTitle->setTextColor(c.textTertiary);
    m_manualSection->setVisible(progress.manual.running);
    if (progress.manual.running) {
        m_manualTitle->setText(progress.manualApplicationName);
        m_manualBar->refresh();
        syncSlots(m_manualSlots, m_manualCards, progress.manual.workers, m_manualSection);
    } else {
        clearSlots(m_manualSlots);
    }
    m_autoSection->setVisible(progress.automatic.running);
    if (progress.automatic.running) {
        m_autoTitle->setText(translate(progress.forceAll ? QStringLiteral("sidebar_refresh_all")
                                                         : QStringLiteral("sidebar_daily_update")));
        m_preparingBox->setVisible(progress.preparing);
        m_autoBox->setVisible(!progress.preparing);
        m_preparingBar->refresh();
        m_autoBar->refresh();
    }
    if (progress.automatic.running && !progress.preparing) {
        syncSlots(m_autoSlots, m_autoCards, progress.automatic.workers, m_autoSection);
    } else {
        // While the run prepares, only its preparing bar shows: no worker cards.
        clearSlots(m_autoSlots);
    }
}

namespace {

// The glow reaches this far out of the card, and so out of the box on its inner edge.
constexpr int kBleed = 8;
// Everything that differs along the frame's edges (the card's and the margin's rounded corners,
// the glow around them, their antialiasing) lies within this distance of the card's corners.
constexpr int kCornerReach = 24;

// Where a frame of `whole` device pixels is cut into its start, its one-pixel middle and its end.
struct Cut {
    int start; // the start part's length, so also where the middle is
    int whole;
    int endLength() const { return whole - start - 1; }
};

} // namespace

void paintWorkerPanelFrame(QPainter &f, const QSize &box, const QRectF &card, bool rtl)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    f.setRenderHint(QPainter::Antialiasing);
    SidebarMarginPainter{20, 20, 20, c.background, !rtl}.paint(f, box);
    QColor glow = c.accent;
    for (int i = 3; i >= 1; --i) {
        glow.setAlpha(18 * (4 - i));
        f.setPen(QPen(glow, 2 + 2 * i));
        f.setBrush(Qt::NoBrush);
        f.drawRoundedRect(card.adjusted(1, 1, -1, -1), 10, 10);
    }
    f.setPen(QPen(c.accent, 2));
    f.setBrush(c.cardBackground);
    f.drawRoundedRect(card.adjusted(1, 1, -1, -1), 10, 10);
}

void WorkerPanel::paintEvent(QPaintEvent *)
{
    if (m_value <= 0) {
        return;
    }
    const CustomThemes &c = CurrentTheme::instance().colors();
    const QRect box = m_box->geometry();
    const QRect card = m_card->geometry(); // within the box
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal ratio = devicePixelRatioF();
    const QMargins insets(card.left(), card.top(), box.width() - card.x() - card.width(),
                          box.height() - card.y() - card.height());
    // The frame is drawn once per theme and per margins of the card, for a box just large enough
    // for the card's corners; every other size repeats its middle row and column, so neither the
    // panel's width changing on every step of a slide nor the window's height draws it again.
    // A box smaller than that along one side has its own frame along that side.
    const int tileSide = 2 * kCornerReach + 1;
    const bool narrow = box.width() < insets.left() + tileSide + insets.right();
    const bool low = box.height() < insets.top() + tileSide + insets.bottom();
    const QSize frameBox(narrow ? box.width() : insets.left() + tileSide + insets.right(),
                         low ? box.height() : insets.top() + tileSide + insets.bottom());
    const auto device = [ratio](int logical) { return int(std::lround(logical * ratio)); };
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(QStringLiteral("%1x%2").arg(frameBox.width()).arg(frameBox.height()))
                            .arg(QStringLiteral("%1,%2,%3,%4")
                                     .arg(insets.left()).arg(insets.top()).arg(insets.right()).arg(insets.bottom()))
                            .arg(c.background.rgba())
                            .arg(c.accent.rgba())
                            .arg(c.cardBackground.rgba())
                            .arg(rtl ? 1 : 0)
                            .arg(ratio);
    const int frameWidth = device(frameBox.width() + 2 * kBleed);
    const int frameHeight = device(frameBox.height() + 2 * kBleed);
    const Cut columns{narrow ? frameWidth - 1 : device(kBleed + insets.left() + kCornerReach), frameWidth};
    const Cut rows{low ? frameHeight - 1 : device(kBleed + insets.top() + kCornerReach), frameHeight};
    if (key != m_boxFrameKey || m_boxFrame[0].isNull()) {
        m_boxFrameKey = key;
        QImage frame(columns.whole, rows.whole, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        {
            QPainter f(&frame);
            f.scale(ratio, ratio);
            f.translate(kBleed, kBleed);
            paintWorkerPanelFrame(f, frameBox, QRectF(QPointF(insets.left(), insets.top()), QSizeF(frameBox.shrunkBy(insets))), rtl);
        }
        const int xs[] = {0, columns.start, columns.start + 1};
        const int widths[] = {columns.start, 1, columns.endLength()};
        const int ys[] = {0, rows.start, rows.start + 1};
        const int heights[] = {rows.start, 1, rows.endLength()};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                m_boxFrame[row * 3 + column] = QPixmap::fromImage(frame.copy(xs[column], ys[row], widths[column], heights[row]));
            }
        }
        m_boxFrameMiddle = frame.pixelColor(columns.start, rows.start);
    }

    QPainter p(this);
    p.setOpacity(m_value);
    // The handle's strip shows the window background, over the glow that reaches into it.
    const QRect handle = m_handle->geometry();
    p.setClipRegion(QRegion(rect()).subtracted(handle));
    {
        // The pieces are laid in device pixels: the start parts at the start, the end parts at
        // the end, the middle stretched between them. The nine parts do not overlap, so the
        // panel's opacity applies to each alone as to the whole.
        p.save();
        p.scale(1 / ratio, 1 / ratio);
        const QPoint origin(device(box.x() - kBleed), device(box.y() - kBleed));
        const Cut target{columns.start, device(box.width() + 2 * kBleed)};
        const Cut targetRows{rows.start, device(box.height() + 2 * kBleed)};
        const int xs[] = {0, target.start, target.whole - columns.endLength()};
        const int widths[] = {target.start, target.whole - target.start - columns.endLength(), columns.endLength()};
        const int ys[] = {0, targetRows.start, targetRows.whole - rows.endLength()};
        const int heights[] = {targetRows.start, targetRows.whole - targetRows.start - rows.endLength(), rows.endLength()};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QPixmap &piece = m_boxFrame[row * 3 + column];
                const QRect place(origin.x() + xs[column], origin.y() + ys[row], widths[column], heights[row]);
                if (piece.isNull() || place.isEmpty()) continue;
                if (row == 1 && column == 1) {
                    // The card's inside is one colour: filled, not tiled pixel by pixel.
                    p.fillRect(place, m_boxFrameMiddle);
                } else {
                    // An edge is one row or column stretched along the box: nearest-pixel
                    // scaling repeats it exactly.
                    p.drawPixmap(place, piece, piece.rect());
                }
            }
        }
        p.restore();
    }
    p.setClipping(false);
    p.fillRect(handle, c.background);
}
