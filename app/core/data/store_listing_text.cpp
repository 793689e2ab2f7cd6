/*
 * Turns stored listing values into display texts and reads release dates back from text. Dates go
 * both ways through Timestamp, while ratings, prices and genres are only formatted. The formatters
 * take raw Json values, and one of the wrong kind reads as zero or as an empty text.
 */
#include "data/store_listing_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace store_listing_text {

std::optional<Timestamp> parseDate(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<Timestamp> iso = Timestamp::parse(text))
        return iso;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // The parts stand in the order day, month, year and are passed on reversed: "5.3.2024" gives
    // values 5, 3, 2024 and so fromParts(2024, 3, 5).
    return Timestamp::fromParts(values[2], values[1], values[0]);
}

std::optional<Timestamp> parseDate(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return parseDate(QString::fromStdString(value.get<std::string>()));
}

QString formatDate(const Timestamp &date)
{
    const Timestamp::Parts parts = date.parts();
    return QStringLiteral("%1.%2.%3")
        .arg(parts.day, 2, 10, QLatin1Char('0'))
        .arg(parts.month, 2, 10, QLatin1Char('0'))
        .arg(parts.year);
}

QString releaseDateText(const QString &text)
{
    // Anchored at the start only, so a date-time such as "2024-03-05T10:00:00Z" matches as well as
    // a plain date.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    if (!iso.match(text).hasMatch())
        return text;
    const std::optional<Timestamp> parsed = Timestamp::parse(text);
    return parsed ? formatDate(*parsed) : text;
}

namespace {
QString wholeOrDecimal(const Json &value)
{
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number()) {
        const double d = value.get<double>();
        // QString::number prints a double with six significant digits, so 1234567.0 would become
        // "1.23457e+06". Whole values go through qint64 to keep all their digits, and the 1e15
        // bound keeps that cast in range.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    return QStringLiteral("0");
}
} // namespace

QString formatRating(const Json &rating, const Json &count)
{
    const double r = rating.is_number() ? rating.get<double>() : 0.0;
    return QString::number(r, 'f', 1) + QStringLiteral(" (") + (count.is_number() ? wholeOrDecimal(count) : QStringLiteral("0"))
           + QLatin1Char(')');
}

QString formatPrice(const Json &price)
{
    return QStringLiteral("$") + QString::number(price.is_number() ? price.get<double>() : 0.0, 'f', 2);
}

QString formatGenres(const Json &genres)
{
    if (!genres.is_array())
        return QString();
    QStringList names;
    for (const Json &genre : genres)
        names.append(textOf(genre));
    return names.join(QStringLiteral(", "));
}

QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number())
        return wholeOrDecimal(value);
    return QString();
}

} // namespace store_listing_text
