#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/shared/box_shadow.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Box passes of radius r over premultiplied ARGB, each channel a byte: a running sum per channel,
// edges clamped, every average taken as the high half of a multiplication by the fixed-point
// inverse of the window. The four channels are treated alike, so the byte order does not matter.
// While a window's sum fits in 16 bits (radius up to 128) the sums are 16-bit, which lets the
// compiler run eight or more of them per vector instruction.
struct BoxWindow {
    int r;
    quint32 inverse;   // 2^16 / window, for 16-bit sums
    quint64 inverse32; // 2^32 / window, exact enough for the sums of any window
    explicit BoxWindow(int radius)
        : r(radius), inverse((1u << 16) / quint32(2 * radius + 1) + 1),
          inverse32((quint64(1) << 32) / quint64(2 * radius + 1) + 1)
    {
    }
    bool fitsIn16Bits() const { return (2 * r + 1) * 255 <= 0xFFFF && inverse <= 0xFFFF; }
};

// Along each row.
#if defined(__SSE2__)
// Two rows at once, one pixel of each in the eight 16-bit sums of a register (the second row may
// be the first again for an odd last row).
void boxPassRowPair(const uchar *in0, const uchar *in1, uchar *out0, uchar *out1, int w, const BoxWindow &box)
{
    const int r = box.r;
    const __m128i zero = _mm_setzero_si128();
    const __m128i inverse = _mm_set1_epi16(short(quint16(box.inverse)));
    const auto widen = [&](int x) {
        quint32 a, b;
        std::memcpy(&a, in0 + qsizetype(x) * 4, 4);
        std::memcpy(&b, in1 + qsizetype(x) * 4, 4);
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))), zero);
    };
    __m128i sum = zero;
    for (int i = -r; i <= r; ++i)
        sum = _mm_add_epi16(sum, widen(std::clamp(i, 0, w - 1)));
    const auto step = [&](int x, int added, int removed) {
        const __m128i avg = _mm_packus_epi16(_mm_mulhi_epu16(sum, inverse), zero);
        const quint32 a = quint32(_mm_cvtsi128_si32(avg));
        const quint32 b = quint32(_mm_cvtsi128_si32(_mm_srli_si128(avg, 4)));
        std::memcpy(out0 + qsizetype(x) * 4, &a, 4);
        std::memcpy(out1 + qsizetype(x) * 4, &b, 4);
        // The change is formed beside the running sum, so each step adds only once to it.
        sum = _mm_add_epi16(sum, _mm_sub_epi16(widen(added), widen(removed)));
    };
    // Clamping only near the edges.
    int x = 0;
    for (; x < std::min(r, w); ++x)
        step(x, std::min(x + r + 1, w - 1), 0);
    for (; x < w - r - 1; ++x)
        step(x, x + r + 1, x - r);
    for (; x < w; ++x)
        step(x, std::min(x + r + 1, w - 1), std::max(x - r, 0));
}
#endif

// Along each row.
template <typename Sum>
void boxPassRows(const QImage &src, QImage &dst, const BoxWindow &box)
{
    const int w = src.width();
    const int h = src.height();
    const int r = box.r;
#if defined(__SSE2__)
    if constexpr (sizeof(Sum) == 2) {
        for (int y = 0; y < h; y += 2) {
            const int y1 = std::min(y + 1, h - 1);
            boxPassRowPair(src.constScanLine(y), src.constScanLine(y1), dst.scanLine(y), dst.scanLine(y1), w, box);
        }
        return;
    }
#endif
    for (int y = 0; y < h; ++y) {
        const uchar *in = src.constScanLine(y);
        uchar *out = dst.scanLine(y);
        quint32 sum[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i) {
            const uchar *px = in + qsizetype(std::clamp(i, 0, w - 1)) * 4;
            for (int c = 0; c < 4; ++c)
                sum[c] += px[c];
        }
        for (int x = 0; x < w; ++x) {
            const uchar *added = in + qsizetype(std::min(x + r + 1, w - 1)) * 4;
            const uchar *removed = in + qsizetype(std::max(x - r, 0)) * 4;
            for (int c = 0; c < 4; ++c) {
                out[qsizetype(x) * 4 + c] = uchar((quint64(sum[c]) * box.inverse32) >> 32);
                sum[c] += added[c];
                sum[c] -= removed[c];
            }
        }
    }
}

// Along each column: one running sum per byte of a row, so every step runs over whole rows.
template <typename Sum>
void boxPassColumns(const QImage &src, QImage &dst, std::vector<Sum> &sum, const BoxWindow &box)
{
    const int h = src.height();
    const int r = box.r;
    const qsizetype n = qsizetype(src.width()) * 4;
    sum.assign(std::size_t(n), 0);
    Sum *s = sum.data();
    for (int i = -r; i <= r; ++i) {
        const uchar *row = src.constScanLine(std::clamp(i, 0, h - 1));
        for (qsizetype k = 0; k < n; ++k)
            s[k] = Sum(s[k] + row[k]);
    }
    [[maybe_unused]] const Sum inverse = Sum(box.inverse);
    for (int y = 0; y < h; ++y) {
        uchar *out = dst.scanLine(y);
        const uchar *added = src.constScanLine(std::min(y + r + 1, h - 1));
        const uchar *removed = src.constScanLine(std::max(y - r, 0));
        qsizetype k = 0;
#if defined(__SSE2__)
        if constexpr (sizeof(Sum) == 2) {
            // Eight sums per step.
            const __m128i zero = _mm_setzero_si128();
            const __m128i inv = _mm_set1_epi16(short(inverse));
            for (; k + 8 <= n; k += 8) {
                __m128i sums = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + k));
                const __m128i avg = _mm_mulhi_epu16(sums, inv);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(out + k), _mm_packus_epi16(avg, zero));
                const __m128i in = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(added + k)), zero);
                const __m128i gone = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(removed + k)), zero);
                sums = _mm_add_epi16(sums, _mm_sub_epi16(in, gone));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(s + k), sums);
            }
        }
#endif
        for (; k < n; ++k) {
            if constexpr (sizeof(Sum) == 2)
                out[k] = uchar((quint32(s[k]) * quint32(inverse)) >> 16);
            else
                out[k] = uchar((quint64(s[k]) * box.inverse32) >> 32);
            s[k] = Sum(s[k] + added[k] - removed[k]);
        }
    }
}

template <typename Sum>
QImage blurWith(QImage image, const BoxWindow &box)
{
    QImage scratch(image.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<Sum> sums;
    for (int pass = 0; pass < 3; ++pass) {
        boxPassRows<Sum>(image, scratch, box);
        boxPassColumns<Sum>(scratch, image, sums, box);
    }
    return image;
}

} // namespace

QImage blurImage(QImage image, double sigma)
{
    if (image.isNull() || sigma <= 0)
        return image;
    // Three box passes each way approximate a Gaussian; the box width follows from the sigma.
    const BoxWindow box(std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0))));
    // An image handed over (not shared) is blurred in place.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return box.fitsIn16Bits() ? blurWith<quint16>(std::move(image), box) : blurWith<quint32>(std::move(image), box);
}

QImage halfScaleSnapshot(QWidget *window)
{
    if (!window || window->width() <= 0 || window->height() <= 0)
        return {};
    const qreal dpr = window->devicePixelRatioF();
    const QSize device = (QSizeF(window->size()) * dpr).toSize();
    const QSize half(std::max(1, (device.width() + 1) / 2), std::max(1, (device.height() + 1) / 2));
    QImage image(half, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Painting straight at half scale costs a quarter of the pixels and needs no downscaling pass.
    painter.scale(qreal(half.width()) / window->width(), qreal(half.height()) / window->height());
    window->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return image;
}

QImage dialogBackdrop(QWidget *window)
{
    const qreal dpr = window ? window->devicePixelRatioF() : 1.0;
    // A blur of 3 logical pixels, in the pixels of the half-scale image.
    return blurImage(halfScaleSnapshot(window), 3.0 * dpr / 2.0); // blurred in place
}

void DialogScope::close(const QVariant &value) const
{
    if (m_layer)
        m_layer->closeWith(value);
}

void DialogScope::dismiss() const
{
    if (m_layer)
        m_layer->dismiss();
}

bool DialogScope::isOpen() const { return m_layer && !m_layer->isFinished(); }

BlurDialogLayer::BlurDialogLayer(QWidget *window, bool barrierDismissible)
    : OverlayLayer(window), m_barrierDismissible(barrierDismissible)
{
    setObjectName(QStringLiteral("BlurDialogLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(translate(QStringLiteral("dialog_dismiss")));
    // The snapshot is taken before the layer shows, so it holds only what lies below.
    m_backdrop = dialogBackdrop(window);
    m_previousFocus = window->focusWidget();
}

BlurDialogLayer::~BlurDialogLayer()
{
    if (!m_finished) {
        m_finished = true;
        emit finished(false, QVariant());
    }
}

void BlurDialogLayer::setContent(QWidget *content)
{
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    layoutIn(parentWidget() ? parentWidget()->size() : size());
    content->show();
}

void BlurDialogLayer::layoutIn(const QSize &windowSize)
{
    OverlayLayer::layoutIn(windowSize);
    if (!m_content)
        return;
    const QSizePolicy policy = m_content->sizePolicy();
    const bool fills = (policy.horizontalPolicy() & QSizePolicy::ExpandFlag) &&
                       (policy.verticalPolicy() & QSizePolicy::ExpandFlag);
    if (fills) {
        m_content->setGeometry(rect());
        return;
    }
    // Laid out loosely from the top-leading corner: the dialog places itself.
    QSize hint = m_content->sizeHint();
    if (!hint.isValid())
        hint = m_content->size();
    hint = hint.expandedTo(m_content->minimumSize()).boundedTo(m_content->maximumSize()).boundedTo(windowSize);
    const int x = layoutDirection() == Qt::RightToLeft ? windowSize.width() - hint.width() : 0;
    m_content->setGeometry(QRect(QPoint(x, 0), hint));
}

void BlurDialogLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_backdrop.isNull()) {
        // The upscaled backdrop is drawn once per size and pixel ratio, not on every frame of the fade.
        const qreal dpr = devicePixelRatioF();
        if (m_scaledBackdrop.isNull() || m_scaledBackdropSize != size() || m_scaledBackdrop.devicePixelRatio() != dpr) {
            QPixmap scaled((QSizeF(size()) * dpr).toSize());
            scaled.setDevicePixelRatio(dpr);
            scaled.fill(Qt::transparent);
            QPainter sp(&scaled);
            sp.setRenderHint(QPainter::SmoothPixmapTransform);
            sp.drawImage(QRectF(QPointF(0, 0), QSizeF(size())), m_backdrop);
            sp.end();
            m_scaledBackdrop = scaled;
            m_scaledBackdropSize = size();
        }
        p.drawPixmap(0, 0, m_scaledBackdrop);
    }
    p.fillRect(rect(), QColor(0, 0, 0, 0x80));
    if (m_content) {
        // A faint glow in the accent colour behind the dialog's box.
        QColor glow = CurrentTheme::instance().colors().accent;
        glow.setAlpha(30);
        paintBoxShadow(p, QRectF(m_content->geometry()), 0, glow, 40, 8);
    }
}

void BlurDialogLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_barrierDismissible)
            dismiss();
        event->accept();
        return;
    }
    event->accept(); // keys never reach the screens below
}

void BlurDialogLayer::mousePressEvent(QMouseEvent *event) { event->accept(); }
void BlurDialogLayer::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void BlurDialogLayer::wheelEvent(QWheelEvent *event) { event->accept(); }

bool BlurDialogLayer::focusNextPrevChild(bool next)
{
    // Keep Tab inside the dialog.
    QWidget *start = focusWidget() ? focusWidget() : this;
    QWidget *w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return true;
}

void BlurDialogLayer::fadeIn() { fade(0.0, 1.0, {}); }

void BlurDialogLayer::closeWith(const QVariant &value) { finish(true, value); }

void BlurDialogLayer::dismiss() { finish(false, QVariant()); }

void BlurDialogLayer::finish(bool hasValue, const QVariant &value)
{
    if (m_finished)
        return;
    m_finished = true;
    m_hasValue = hasValue;
    m_value = value;
    if (host())
        host()->remove(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_previousFocus)
        m_previousFocus->setFocus();
    emit finished(hasValue, value);
    QPointer<BlurDialogLayer> self(this);
    fade(1.0, 0.0, [self] {
        if (self) {
            self->hide();
            self->deleteLater();
        }
    });
}

void BlurDialogLayer::fade(qreal from, qreal to, std::function<void()> done)
{
    if (Motion::ms(fadeMs) <= 0) {
        setGraphicsEffect(nullptr);
        if (done)
            done();
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(from);
    setGraphicsEffect(effect);
    auto *anim = new QVariantAnimation(this);
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->setDuration(Motion::ms(fadeMs));
    connect(anim, &QVariantAnimation::valueChanged, effect, [effect](const QVariant &v) { effect->setOpacity(v.toReal()); });
    connect(anim, &QVariantAnimation::finished, this, [this, done] {
        if (!m_finished)
            setGraphicsEffect(nullptr); // no offscreen rendering once shown
        if (done)
            done();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

BlurDialogLayer *openBlurDialog(const DialogBuilder &builder, QWidget *context, bool barrierDismissible)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        return nullptr;
    auto *layer = new BlurDialogLayer(host->window(), barrierDismissible);
    layer->hide();
    QWidget *content = builder ? builder(DialogScope(layer)) : nullptr;
    layer->setContent(content);
    if (layer->isFinished())
        return layer; // closed while being built; already on its way out
    host->push(layer);
    {
        layer->fadeIn();
        QWidget *first = layer;
        for (QWidget *w = layer->nextInFocusChain(); w && w != layer; w = w->nextInFocusChain()) {
            if (layer->isAncestorOf(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                first = w;
                break;
            }
        }
        first->setFocus(Qt::OtherFocusReason);
    }
    return layer;
}

QCoro::Task<bool> showYesNoDialog(DialogBuilder builder, QWidget *context, bool barrierDismissible)
{
    // The builder is a parameter, kept in this frame, and the task a named local: nothing the
    // awaited call uses is a temporary.
    auto showing = showBlurDialog<bool>(std::move(builder), context, barrierDismissible);
    const std::optional<bool> answer = co_await std::move(showing);
    co_return answer.value_or(false);
}
