/*
 * Routes messages to a presenter and maps each kind of toast to its look, name, colour and icon. A
 * call on the service ends in its private showToast(), which picks the service's own presenter or
 * else the process-wide one. When there is no presenter or no context, the message is dropped
 * silently.
 */
#include "utils/toast_service.h"

#include "system/theme/custom_themes.h"

namespace {
// Neither owned nor watched: whoever registers a presenter must reset this before destroying it.
ToastPresenter *g_presenter = nullptr;
}

QString toastColorTypeName(ToastColorType type)
{
    switch (type) {
    case ToastColorType::error:
        return QStringLiteral("ToastColorType.error");
    case ToastColorType::warning:
        return QStringLiteral("ToastColorType.warning");
    // Success leaves the switch and shares the return after it, so the function has a result for
    // values outside the enum too.
    case ToastColorType::success:
        break;
    }
    return QStringLiteral("ToastColorType.success");
}

QString toastTypeName(ToastType type)
{
    switch (type) {
    case ToastType::info:
        return QStringLiteral("ToastType.info");
    case ToastType::warning:
        return QStringLiteral("ToastType.warning");
    case ToastType::error:
        break;
    }
    return QStringLiteral("ToastType.error");
}

ToastColorType toastColorTypeFor(ToastType type)
{
    // Goes by position, so reordering ToastType changes the looks: info is 0 and gets the success
    // look.
    switch (static_cast<int>(type)) {
    case 0:
        return ToastColorType::success;
    case 1:
        return ToastColorType::warning;
    default:
        return ToastColorType::error;
    }
}

QColor toastColor(ToastColorType type)
{
    switch (type) {
    case ToastColorType::error:
        return CustomThemes::colorError;
    case ToastColorType::warning:
        return CustomThemes::colorWarning;
    case ToastColorType::success:
        break;
    }
    return CustomThemes::colorSuccess;
}

QString toastIconPath(ToastColorType type)
{
    switch (type) {
    case ToastColorType::error:
        return QStringLiteral(":/icons/toast/icon_error.svg");
    case ToastColorType::warning:
        return QStringLiteral(":/icons/toast/icon_warning.svg");
    case ToastColorType::success:
        break;
    }
    return QStringLiteral(":/icons/toast/icon_success.svg");
}

ToastPresenter *ToastPresenter::instance() { return g_presenter; }
void ToastPresenter::setInstance(ToastPresenter *presenter) { g_presenter = presenter; }

void ToastService::showError(const QString &message, QObject *context)
{
    if (context)
        showToast(ToastColorType::error, context, message);
}

void ToastService::showSuccess(const QString &message, QObject *context)
{
    if (context)
        showToast(ToastColorType::success, context, message);
}

void ToastService::show(QObject *context, const QString &message, ToastType type)
{
    // No context check is needed here, as showToast() makes it.
    showToast(toastColorTypeFor(type), context, message);
}

void ToastService::showToast(ToastColorType type, QObject *context, const QString &message)
{
    // Looked up for each toast, so a presenter registered after this service was built is still
    // found.
    ToastPresenter *presenter = m_presenter ? m_presenter : ToastPresenter::instance();
    if (presenter && context)
        presenter->showToast(type, context, message);
}
