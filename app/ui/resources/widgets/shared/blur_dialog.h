#pragma once

#include "resources/widgets/shared/overlay_host.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <tuple>
#include <optional>

class BlurDialogLayer;

// What a dialog's content gets from the opener: the way to close its own layer.
class DialogScope {
public:
    explicit DialogScope(BlurDialogLayer *layer = nullptr) : m_layer(layer) {}

    // Closes the dialog with a value; later calls do nothing.
    void close(const QVariant &value = QVariant()) const;
    // Closes the dialog without a value (as the barrier does).
    void dismiss() const;
    bool isOpen() const;
    BlurDialogLayer *layer() const { return m_layer; }

private:
    QPointer<BlurDialogLayer> m_layer;
};

using DialogBuilder = std::function<QWidget *(DialogScope scope)>;

// The modal layer of a dialog: a blurred snapshot of the window under a veil of black at 50 %,
// a faint accent glow behind the dialog, and the dialog itself. Clicks beside the dialog are
// swallowed; Escape dismisses it when the barrier is dismissible. The layer fades in and out.
class BlurDialogLayer : public OverlayLayer {
    Q_OBJECT
public:
    BlurDialogLayer(QWidget *window, bool barrierDismissible);
    ~BlurDialogLayer() override;

    // Fade duration of every dialog layer (read through Motion).
    static constexpr int fadeMs = 200;

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    bool barrierDismissible() const { return m_barrierDismissible; }
    bool isFinished() const { return m_finished; }

    void closeWith(const QVariant &value);
    void dismiss();
    // The outcome once finished.
    bool hasValue() const { return m_hasValue; }
    QVariant value() const { return m_value; }

    // Starts the fade-in (the opener calls it once the layer is on screen).
    void fadeIn();

    void layoutIn(const QSize &windowSize) override;

signals:
    // Exactly once: with a value (hasValue true) or dismissed / destroyed (hasValue false).
    void finished(bool hasValue, const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void finish(bool hasValue, const QVariant &value);
    void fade(qreal from, qreal to, std::function<void()> done);

    bool m_barrierDismissible;
    bool m_finished = false;
    bool m_hasValue = false;
    QVariant m_value;
    QImage m_backdrop;          // the window below, at half scale and blurred
    QPixmap m_scaledBackdrop;   // m_backdrop drawn at the layer's size and pixel ratio
    QSize m_scaledBackdropSize;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_previousFocus;
};

// Carries a layer's outcome to the awaiting task.
class DialogResultRelay : public QObject {
    Q_OBJECT
signals:
    void done(bool hasValue, const QVariant &value);
};

// Blurs an image with a Gaussian-like three-pass box blur of the given sigma (in pixels of the
// image), as premultiplied ARGB. An image passed as a temporary is blurred in its own buffer.
QImage blurImage(QImage image, double sigma);

// The window painted at half its device resolution (premultiplied ARGB, pixel ratio 1).
QImage halfScaleSnapshot(QWidget *window);

// What a dialog layer shows below its veil: the window's half-scale snapshot blurred by 3 logical pixels.
QImage dialogBackdrop(QWidget *window);

// Opens a dialog over the window of the context widget and returns its layer at once.
BlurDialogLayer *openBlurDialog(const DialogBuilder &builder, QWidget *context, bool barrierDismissible = true);

// Opens a dialog and completes with the value it was closed with (converted to T), or with no
// value when it was dismissed, when the value is not a T, or when the window went away.
template <typename T>
QCoro::Task<std::optional<T>> showBlurDialog(DialogBuilder builder, QWidget *context, bool barrierDismissible = true)
{
    QPointer<BlurDialogLayer> layer = openBlurDialog(builder, context, barrierDismissible);
    if (!layer)
        co_return std::nullopt;
    bool hasValue = layer->hasValue();
    QVariant value = layer->value();
    if (!layer->isFinished()) {
        // The relay outlives the layer, so a layer destroyed with its window still answers.
        auto relay = std::make_unique<DialogResultRelay>();
        QObject::connect(layer.data(), &BlurDialogLayer::finished, relay.get(), &DialogResultRelay::done,
                         Qt::DirectConnection);
        auto waiting = qCoro(relay.get(), &DialogResultRelay::done);
        std::tie(hasValue, value) = co_await std::move(waiting);
    }
    if (!hasValue || !value.template canConvert<T>())
        co_return std::nullopt;
    co_return value.template value<T>();
}

// Opens a dialog that closes with true or false: true only when it closed with true (dismissed,
// or closed with anything else, is false).
QCoro::Task<bool> showYesNoDialog(DialogBuilder builder, QWidget *context, bool barrierDismissible = true);
