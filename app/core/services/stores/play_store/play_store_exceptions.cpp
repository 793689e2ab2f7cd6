/*
 * Each constructor composes the full readable message for its kind of failure and hands it to
 * PlayStoreException, the one place that stores it.
 */
#include "services/stores/play_store/play_store_exceptions.h"

// `m_what` is made from the member, since the parameter has already been moved from; this needs
// `m_message` to stay declared before `m_what`. Keeping the converted text lets what() return a
// pointer that lives as long as the exception.
PlayStoreException::PlayStoreException(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

PlayUnreachableException::PlayUnreachableException(const QString &detail)
    : PlayStoreException(QStringLiteral("Could not reach Google Play: ") + detail)
{
}

PlayHttpException::PlayHttpException(int statusCode)
    : PlayStoreException(QStringLiteral("Google Play answered HTTP %1.").arg(statusCode))
    , m_statusCode(statusCode)
{
}

PlayNotFoundException::PlayNotFoundException(const QString &packageName)
    : PlayStoreException(QStringLiteral("App %1 was not found on Google Play.").arg(packageName))
{
}

PlayParseException::PlayParseException(const QString &detail)
    : PlayStoreException(QStringLiteral("Could not read the Google Play response (%1).").arg(detail))
    , m_detail(detail)
{
}

PlayRateLimitedException::PlayRateLimitedException()
    : PlayStoreException(QStringLiteral(
          "Google Play is limiting requests from this network. Wait a few minutes and try again."))
{
}
