#include "utils/outside_text.h"

#include <QChar>
#include <QTextDocument>

#include <algorithm>

namespace outside_text {

namespace {

// Calls `each(codePoint, utf16Units)` for each code point; a lone surrogate counts as itself.
template <typename F>
void forEachCodePoint(QStringView text, F &&each)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            each(QChar::surrogateToUcs4(c, text[i + 1]), text.sliced(i, 2));
            ++i;
        } else {
            each(char32_t(c.unicode()), text.sliced(i, 1));
        }
    }
}

} // namespace

bool isInvisible(char32_t c)
{
    if (c == 0x200C || c == 0x200D) return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString withoutInvisibles(QStringView text)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&out](char32_t c, QStringView units) {
        if (!isInvisible(c)) out.append(units);
    });
    return out;
}

QString forLog(QStringView text, qsizetype maxChars)
{
    const bool cut = text.size() > maxChars;
    const QString kept = cut ? bounded(text, maxChars) : text.toString();
    QString out;
    out.reserve(kept.size() + 8);
    forEachCodePoint(kept, [&out](char32_t c, QStringView units) {
        if (!isInvisible(c) && c != u'\\') {
            out.append(units);
            return;
        }
        switch (c) {
        case u'\\': out.append(QLatin1String("\\\\")); break;
        case u'\n': out.append(QLatin1String("\\n")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        case u'\t': out.append(QLatin1String("\\t")); break;
        default:
            out.append(QLatin1String("\\u{") + QString::number(uint(c), 16).toUpper() + QLatin1Char('}'));
        }
    });
    if (cut) out.append(QChar(0x2026));
    return out;
}

bool isDirectionalControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

namespace {

// A character forDisplay removes; all of them are single UTF-16 units.
bool hiddenForDisplay(char16_t c)
{
    if (c < 0x20) return c != u'\t' && c != u'\n';
    return (c >= 0x7F && c <= 0x9F) || isDirectionalControl(c);
}

// A tooltip longer than this wraps: about the width Qt gives a wrapping tooltip.
constexpr qsizetype kToolTipLineChars = 80;
// A word this long is given places to wrap inside it.
constexpr qsizetype kToolTipWordChars = 40;

} // namespace

QString forDisplay(const QString &text)
{
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return hiddenForDisplay(c.unicode()); });
    if (first == text.cend()) return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!hiddenForDisplay(c.unicode())) out.append(c);
    }
    return out;
}

QString forToolTip(const QString &text)
{
    const QString shown = forDisplay(text);
    if (shown.size() <= kToolTipLineChars && !Qt::mightBeRichText(shown)) return shown;
    // Qt wraps a rich-text tooltip at word boundaries only: a zero-width space every so often in
    // a long word lets it wrap there too.
    QString wrapping;
    wrapping.reserve(shown.size() + shown.size() / kToolTipWordChars);
    qsizetype word = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        word = c.isSpace() ? 0 : word + 1;
        if (word > kToolTipWordChars && !c.isLowSurrogate() && !c.isMark()) {
            wrapping.append(QChar(0x200B));
            word = 1;
        }
        wrapping.append(c);
    }
    return Qt::convertFromPlainText(wrapping, Qt::WhiteSpaceNormal);
}

QString bounded(QStringView text, qsizetype maxChars)
{
    if (text.size() <= maxChars) return text.toString();
    qsizetype end = qMax<qsizetype>(0, maxChars);
    if (end > 0 && text[end - 1].isHighSurrogate()) --end;
    return text.first(end).toString();
}

} // namespace outside_text
