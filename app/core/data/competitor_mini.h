#pragma once

#include <QString>

// One competitor as a keyword row shows it: its store id and icon address ("" when none).
class CompetitorMini {
public:
    CompetitorMini(QString appId, QString iconUrl) : m_appId(std::move(appId)), m_iconUrl(std::move(iconUrl)) {}

    const QString &appId() const { return m_appId; }
    const QString &iconUrl() const { return m_iconUrl; }

private:
    QString m_appId;
    QString m_iconUrl;
};
