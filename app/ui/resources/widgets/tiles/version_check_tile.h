#pragma once

#include "data/store_platform.h"

#include <QString>
#include <QWidget>

#include <optional>

enum class VersionCheckStatus { idle, checking, found, notFound, error };
// "VersionCheckStatus." and the value's name.
QString toString(VersionCheckStatus status);

// One application's row in the version check: icon, name and the state of the store lookup, with
// the newer version as a badge when one was found.
class VersionCheckTile : public QWidget {
    Q_OBJECT
public:
    VersionCheckTile(const QString &name, const std::optional<QString> &iconUrl, VersionCheckStatus status,
                     const std::optional<QString> &foundVersion, StorePlatform platform, QWidget *parent = nullptr);
    ~VersionCheckTile() override;

    void setStatus(VersionCheckStatus status, const std::optional<QString> &foundVersion = std::nullopt);
    VersionCheckStatus status() const { return m_status; }
    // The badge text ("v2.1") when the badge shows, else empty.
    QString badgeText() const;
    // The status line's text (empty while checking: the running bar shows instead).
    QString statusText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncFrames();

    QString m_name;
    QString m_iconUrl;
    VersionCheckStatus m_status;
    std::optional<QString> m_foundVersion;
    StorePlatform m_platform;
};
