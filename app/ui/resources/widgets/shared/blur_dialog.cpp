#include "resources/widgets/shared/blur_dialog.h"

#include "resources/widgets/shared/box_shadow.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

// One horizontal box pass of radius r over premultiplied ARGB rows, written transposed so the
// next pass runs over the other axis.
QImage boxPassTransposed(const QImage &src, int r)
{
    const int w = src.width();
    const int h = src.height();
    QImage dst(h, w, QImage::Format_ARGB32_Premultiplied);
    const int window = 2 * r + 1;
    // Dividing by the window is a multiplication by its fixed-point inverse.
    const quint32 inverse = (1u << 16) / quint32(window) + 1;
    uchar *dstBits = dst.bits();
    const qsizetype dstStride = dst.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        quint32 a = 0, red = 0, green = 0, blue = 0;
        const auto add = [&](QRgb p) {
            a += qAlpha(p);
            red += qRed(p);
            green += qGreen(p);
            blue += qBlue(p);
        };
        const auto sub = [&](QRgb p) {
            a -= qAlpha(p);
            red -= qRed(p);
            green -= qGreen(p);
            blue -= qBlue(p);
        };
        for (int i = -r; i <= r; ++i)
            add(row[std::clamp(i, 0, w - 1)]);
        uchar *column = dstBits + qsizetype(y) * 4;
        for (int x = 0; x < w; ++x) {
            *reinterpret_cast<QRgb *>(column + qsizetype(x) * dstStride) =
                qRgba(int((red * inverse) >> 16), int((green * inverse) >> 16), int((blue * inverse) >> 16),
                      int((a * inverse) >> 16));
            add(row[std::min(x + r + 1, w - 1)]);
            sub(row[std::max(x - r, 0)]);
        }
    }
    return dst;
}

} // namespace

QImage blurImage(const QImage &image, double sigma)
{
    if (image.isNull() || sigma <= 0)
        return image;
    // Three box passes approximate a Gaussian; the box width follows from the sigma.
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int pass = 0; pass < 3; ++pass) {
        img = boxPassTransposed(img, r);
        img = boxPassTransposed(img, r);
    }
    return img;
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
    const qreal dpr = window->devicePixelRatioF();
    const QImage shot = window->grab().toImage();
    const QImage half = shot.scaled(shot.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_backdrop = blurImage(half, 3.0 * dpr / 2.0);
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
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), m_backdrop);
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
    if (fadeMs <= 0) {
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
    anim->setDuration(fadeMs);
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
