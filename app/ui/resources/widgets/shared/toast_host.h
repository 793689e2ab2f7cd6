#pragma once

#include "resources/widgets/shared/overlay_host.h"
#include "utils/toast_service.h"

#include <QPointer>

class ElidedTextLabel;
class QTimer;

// One toast: the look's icon, the message (at most three lines) and a close mark, on a pill of
// the look's colour.
class ToastWidget : public QWidget {
    Q_OBJECT
public:
    ToastWidget(ToastColorType type, const QString &message, QWidget *parent = nullptr);

    ToastColorType type() const { return m_type; }
    QString message() const;
    ElidedTextLabel *messageLabel() const { return m_label; }
    QWidget *closeMark() const { return m_close; }
    void setMessageWidth(int width);

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToastColorType m_type;
    ElidedTextLabel *m_label;
    QWidget *m_close;
};

// The toasts of one window, stacked at the bottom centre above every other layer. Each toast
// closes on its own timer or by its own close mark.
class ToastLayer : public OverlayLayer {
    Q_OBJECT
public:
    // How long a toast stays (read through Motion).
    static constexpr int autoCloseMs = 4000;

    static ToastLayer *of(QWidget *widget);

    ToastWidget *addToast(ToastColorType type, const QString &message);
    void closeToast(ToastWidget *toast);
    QList<ToastWidget *> toasts() const;

    void layoutIn(const QSize &windowSize) override;
    bool staysOnTop() const override { return true; }

private:
    explicit ToastLayer(QWidget *window);
    void relayout();

    QList<QPointer<ToastWidget>> m_toasts;
};

// Shows the toasts of ToastService through the window's toast layer.
class WidgetToastPresenter final : public ToastPresenter {
public:
    void showToast(ToastColorType type, QObject *context, const QString &message) override;
    // Registers one presenter as ToastPresenter::instance().
    static void install();
};
