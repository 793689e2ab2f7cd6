#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// The look of a toast.
enum class ToastColorType { error, warning, success };
// The kind callers name; show() maps it to a look by its position: the first value gives the
// success look, the second the warning look, every later one the error look.
enum class ToastType { info, warning, error };

QString toastColorTypeName(ToastColorType type); // "ToastColorType.error"
QString toastTypeName(ToastType type);      // "ToastType.info"
ToastColorType toastColorTypeFor(ToastType type);
QColor toastColor(ToastColorType type);  // the theme's status colour of the look
QString toastIconPath(ToastColorType type); // the look's icon in the resources

// Shows a toast over the window that holds the context. The widget layer implements it.
class ToastPresenter {
public:
    virtual ~ToastPresenter() = default;
    virtual void showToast(ToastColorType type, QObject *context, const QString &message) = 0;

    static ToastPresenter *instance();
    static void setInstance(ToastPresenter *presenter);
};

// Transient messages over the application. Without a context nothing is shown.
class ToastService {
public:
    // presenter: where toasts go; ToastPresenter::instance() when none is given.
    explicit ToastService(ToastPresenter *presenter = nullptr) : m_presenter(presenter) {}

    void showError(const QString &message, QObject *context = nullptr);
    void showSuccess(const QString &message, QObject *context = nullptr);
    void show(QObject *context, const QString &message, ToastType type = ToastType::info);

private:
    void showToast(ToastColorType type, QObject *context, const QString &message);
    ToastPresenter *m_presenter;
};
