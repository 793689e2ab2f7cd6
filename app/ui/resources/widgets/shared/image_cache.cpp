/*
 * Delivers pictures by web address as rounded pixmaps in the requested size, loading them in the
 * background. picture answers at once with a pixmap or the current state, and start begins a load
 * when there is none. A download ends in finish or fail, which store the result and emit
 * pictureChanged so that painters ask again. Two caches with memory limits hold decoded originals
 * and scaled pixmaps, while m_entries keeps each address's state and running download. Generation
 * numbers keep late answers from touching a newer entry.
 */
#include "resources/widgets/shared/image_cache.h"

#include "utils/detached.h"

#include "channel/web_address.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Used in place of the shared cache while set; it is not deleted here, so its owner must reset it
// before destroying it.
ImageCache *g_override = nullptr;

QHash<QString, QString> &localCopies()
{
    static QHash<QString, QString> copies;
    return copies;
}

// Decoded pictures are kept at most this large on their longer side (icons and avatars are shown
// far smaller), and a picture that claims more pixels than this is never decoded.
constexpr int kMaxKeptSide = 512;
constexpr qint64 kMaxDecodedPixels = 8192LL * 8192LL;
// A kept picture of 512 x 512 at 4 bytes per pixel costs 1024 KB, so at least 32 of them fit.
constexpr int kOriginalsCapKb = 32 * 1024;

QString scaledKey(const QString &address, const QSize &pixels, qreal radius)
{
    return address + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x')
           + QString::number(pixels.height()) + QLatin1Char('r') + QString::number(radius, 'f', 2);
}

// Fills the target completely and cuts off what sticks out: a 200 x 100 picture for 96 x 96 pixels
// is scaled to 192 x 96 and drawn from x = -48, which shows its middle.
QPixmap coverRounded(const QImage &image, const QSize &pixels, qreal radiusPixels, qreal dpr)
{
    const QImage scaled = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (radiusPixels > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radiusPixels, radiusPixels);
            p.setClipPath(clip);
        }
        const QPoint origin((pixels.width() - scaled.width()) / 2, (pixels.height() - scaled.height()) / 2);
        p.drawImage(origin, scaled);
    }
    QPixmap pixmap = QPixmap::fromImage(out);
    // Marks the pixels as dense, so 96 of them at a ratio of 2 are drawn 48 units wide.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

ImageCache::ImageCache(QObject *parent) : QObject(parent)
{
    m_originals.setMaxCost(kOriginalsCapKb);
    setMemoryCapBytes(48LL * 1024 * 1024);
}

ImageCache::~ImageCache()
{
    for (auto &entry : m_entries) {
        if (entry.download)
            entry.download->cancel();
    }
}

ImageCache &ImageCache::instance()
{
    if (g_override)
        return *g_override;
    static ImageCache *cache = new ImageCache();
    return *cache;
}

void ImageCache::setInstance(ImageCache *cache) { g_override = cache; }

void ImageCache::addLocalCopy(const QString &address, const QString &resourcePath)
{
    localCopies().insert(address, resourcePath);
}

// Cache costs are counted in KB, and the limit is at least 1.
void ImageCache::setMemoryCapBytes(qint64 bytes) { m_scaled.setMaxCost(int(std::max<qint64>(1, bytes / 1024))); }

// Forgets failures too, so those addresses are tried again. A cancelled download that still
// reports back finds no entry, or one with a newer generation, and is ignored.
void ImageCache::clear()
{
    for (auto &entry : m_entries) {
        if (entry.download)
            entry.download->cancel();
    }
    m_entries.clear();
    m_originals.clear();
    m_scaled.clear();
}

// Looks for the scaled pixmap first, then scales a kept original, and only then starts a load. A
// failed address is returned as failed without a new attempt.
ImageCache::Picture ImageCache::picture(const QString &address, const QSize &size, qreal devicePixelRatio,
                                        qreal cornerRadius)
{
    if (address.isEmpty() || size.isEmpty())
        return {};
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    const QString key = scaledKey(address, pixels, cornerRadius * dpr);
    if (const QPixmap *hit = m_scaled.object(key))
        return {State::ready, *hit};

    Entry &entry = m_entries[address];
    if (entry.state == State::ready) {
        if (const QImage *original = m_originals.object(address)) {
            const QPixmap pixmap = coverRounded(*original, pixels, cornerRadius * dpr, dpr);
            const qint64 costKb = std::max<qint64>(1, qint64(pixels.width()) * pixels.height() * 4 / 1024);
            // The cache owns its copy and may delete it at once if it exceeds the limit, so the
            // local pixmap is returned instead of a pointer into the cache.
            m_scaled.insert(key, new QPixmap(pixmap), int(costKb));
            return {State::ready, pixmap};
        }
        // The decoded picture was let go under the memory cap: fetch it again.
        entry.state = State::none;
    }
    if (entry.state == State::none) {
        start(address, entry);
        // The second pass finds the original that start just stored and scales it, so the caller
        // gets the picture without waiting for a signal.
        if (entry.state == State::ready) // a local copy, read at once
            return picture(address, size, devicePixelRatio, cornerRadius);
    }
    return {entry.state, QPixmap()};
}

void ImageCache::start(const QString &address, Entry &entry)
{
    const QUrl url(address);
    // Every attempt gets a new number, even for the same address, so answers to an earlier one can
    // be told apart.
    entry.generation = m_nextGeneration++;
    // A local copy takes precedence over the network; one that cannot be read or decoded falls
    // through to the download.
    if (const auto local = localCopies().constFind(address); local != localCopies().constEnd()) {
        QFile file(*local);
        const QImage image = file.open(QIODevice::ReadOnly) ? decode(file.readAll()) : QImage();
        if (!image.isNull()) {
            m_originals.insert(address, new QImage(image), int(std::max<qint64>(1, image.sizeInBytes() / 1024)));
            // QCache discards an object whose cost exceeds the limit, so the state is ready only
            // if the picture was really kept. Otherwise picture would keep fetching it.
            entry.state = m_originals.contains(address) ? State::ready : State::failed;
            return;
        }
    }
    if (!web_address::isHttpsOrLoopback(url)) {
        entry.state = State::failed;
        return;
    }
    entry.state = State::loading;
    entry.download = std::make_shared<HttpExchange::Cancel>();
    HttpExchange::Request request;
    request.url = url;
    request.headers = {{"Accept", "image/*"}};
    request.timeout = m_timeout;
    request.maxBodyBytes = m_maxBodyBytes;
    request.redirects = HttpExchange::Redirects::Checked;
    request.maxRedirects = 5;
    // Each redirect target must meet the same condition as the first address.
    request.allowRedirect = [](const QUrl &target) { return web_address::isHttpsOrLoopback(target); };
    request.cancel = entry.download;
    spawnDetached(download(this, address, entry.generation, std::move(request)));
}

// Static, with its arguments taken by value, because the coroutine can outlive both the caller's
// strings and the cache.
QCoro::Task<void> ImageCache::download(QPointer<ImageCache> cache, QString address, quint64 generation,
                                       HttpExchange::Request request)
{
    std::optional<HttpExchange::Answer> answer;
    try {
        auto exchange = HttpExchange::send(std::move(request));
        answer = co_await std::move(exchange);
    } catch (const HttpExchange::Failure &) {
        // Refused, cut off, too slow or too large: the painters keep their placeholder.
    }
    // The cache may have been destroyed during the wait; the guarded pointer is null then.
    if (!cache)
        co_return;
    if (answer)
        cache->finish(address, generation, *answer);
    else
        cache->fail(address, generation);
}

void ImageCache::finish(const QString &address, quint64 generation, const HttpExchange::Answer &answer)
{
    auto it = m_entries.find(address);
    // The entry was cleared or loaded anew since this download began, so its answer no longer
    // counts.
    if (it == m_entries.end() || it->generation != generation)
        return;
    it->download.reset();
    if (answer.status < 200 || answer.status > 299) {
        fail(address, generation);
        return;
    }
    const QImage image = decode(answer.body);
    if (image.isNull()) {
        fail(address, generation);
        return;
    }
    const qint64 costKb = std::max<qint64>(1, image.sizeInBytes() / 1024);
    m_originals.insert(address, new QImage(image), int(costKb));
    // The state is set before the signal, so a slot that calls picture already sees the result.
    it->state = m_originals.contains(address) ? State::ready : State::failed;
    emit pictureChanged(address);
}

void ImageCache::fail(const QString &address, quint64 generation)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end() || it->generation != generation)
        return;
    it->download.reset();
    it->state = State::failed;
    emit pictureChanged(address);
}

// Turns the bytes of local copies and downloads alike into a premultiplied image within
// kMaxKeptSide, or a null image on failure.
QImage ImageCache::decode(const QByteArray &bytes) const
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(256);
    // The size is read before any pixels are decoded, so an oversized picture is refused early;
    // one whose format reports no size is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxDecodedPixels)
        return {};
    // Formats that can scale while reading avoid holding the full picture: 4096 x 2048 is read as
    // 512 x 256. The others are scaled down after reading.
    if (std::max(size.width(), size.height()) > kMaxKeptSide && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(kMaxKeptSide, kMaxKeptSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (std::max(image.width(), image.height()) > kMaxKeptSide)
        image = image.scaled(kMaxKeptSide, kMaxKeptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
