#pragma once

#include "services/network/http_exchange.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

// One cache for every remote picture the screens show (application and competitor icons, team
// avatars). Painting code asks for an address at a size; the first ask starts the one download of
// that address, later asks (from any number of rows) wait for the same download. When a picture
// arrives or fails, pictureChanged(address) tells the painters to repaint.
//
// Only https addresses are fetched (http only to a loopback host); every other scheme, a body over
// the size cap, an answer slower than the time cap, a redirect to a refused address and a body
// that is not an image all end as "failed", and the painters show their placeholder.
class ImageCache : public QObject {
    Q_OBJECT
public:
    enum class State { none, loading, ready, failed };

    struct Picture {
        State state = State::none;
        QPixmap pixmap; // set when ready: the picture covering the size, corners rounded
    };

    explicit ImageCache(QObject *parent = nullptr);
    ~ImageCache() override;

    // The process-wide cache; tests may put their own in place (nullptr restores the default).
    static ImageCache &instance();
    static void setInstance(ImageCache *cache);

    // The picture at the address, scaled to cover `size` (logical pixels) at the device pixel
    // ratio, with corners of the given radius. An empty address gives State::none; an address
    // that is refused or failed gives State::failed; the first ask starts the download.
    Picture picture(const QString &address, const QSize &size, qreal devicePixelRatio = 1.0,
                    qreal cornerRadius = 0);

    // Pictures the application carries itself for addresses of its own (the preset team avatars
    // of the product's site): an ask for such an address is answered from the resource, in every
    // cache, without a download, so they show offline too. Process-wide.
    static void addLocalCopy(const QString &address, const QString &resourcePath);

    // Limits (defaults: 5 MB, 15 s, 48 MB of scaled pictures).
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setMemoryCapBytes(qint64 bytes);

    // Forgets every picture and failure and abandons running downloads.
    void clear();

signals:
    void pictureChanged(const QString &address);

private:
    struct Entry {
        State state = State::none;
        std::shared_ptr<HttpExchange::Cancel> download; // while loading
        quint64 generation = 0;
    };

    void start(const QString &address, Entry &entry);
    static QCoro::Task<void> download(QPointer<ImageCache> cache, QString address, quint64 generation,
                                      HttpExchange::Request request);
    void finish(const QString &address, quint64 generation, const HttpExchange::Answer &answer);
    void fail(const QString &address, quint64 generation);
    QImage decode(const QByteArray &bytes) const;
    QHash<QString, Entry> m_entries;
    QCache<QString, QImage> m_originals;
    QCache<QString, QPixmap> m_scaled;
    qint64 m_maxBodyBytes = 5 * 1024 * 1024;
    std::chrono::milliseconds m_timeout{15000};
    quint64 m_nextGeneration = 1;
};
