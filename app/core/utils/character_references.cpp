/*
 * Decodes references in successive passes over the whole text, numeric forms first and named ones
 * after. Each pass works on the result of the one before, so a character produced early can still
 * form part of a later match: "&#38;lt;" becomes "&lt;" in the decimal pass and then "<".
 */
#include "utils/character_references.h"

#include <cstdint>
#include <optional>

namespace character_references {

namespace {

// A numeric reference's value when it is a Unicode scalar value that can stand in text; none for
// 0, surrogates and values beyond U+10FFFF.
std::optional<char32_t> referencedChar(QStringView digits, int base)
{
    if (digits.isEmpty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        // The caller passes only digits that fit the base, so whatever is neither 0-9 nor a-f must
        // be A-F.
        const int digit = (u >= u'0' && u <= u'9') ? u - u'0' : (u >= u'a' && u <= u'f') ? u - u'a' + 10 : u - u'A' + 10;
        value = value * std::uint32_t(base) + std::uint32_t(digit);
        // Testing after each digit also prevents overflow: the largest value that goes on is
        // 0x10FFFF, and 0x10FFFF * 16 + 15 still fits in 32 bits, however long the digit run is.
        if (value > 0x10FFFF) return std::nullopt;
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return char32_t(value);
}

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return isAsciiDigit(c) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Replaces each decimal (or, with `hex`, hexadecimal) numeric reference with its character.
QString replaceNumeric(const QString &text, bool hex, bool upperCaseHexMark)
{
    QString out;
    const QStringView view(text);
    // End of the last replaced reference; the text before it is already in `out`, the text after
    // it is not.
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < view.size()) {
        const qsizetype amp = view.indexOf(u"&#", i);
        if (amp < 0) break;
        qsizetype p = amp + 2;
        // After a failed match the search goes on right behind this "&#", so a reference that
        // starts inside a broken one is still found: "&#&#65;" gives "&#A".
        i = p;
        if (hex) {
            if (p >= view.size() || !(view[p] == u'x' || (upperCaseHexMark && view[p] == u'X'))) continue;
            ++p;
        }
        const qsizetype digitsStart = p;
        while (p < view.size() && (hex ? isHexDigit(view[p]) : isAsciiDigit(view[p]))) ++p;
        if (p == digitsStart || p >= view.size() || view[p] != u';') continue;
        i = p + 1;
        const auto c = referencedChar(view.sliced(digitsStart, p - digitsStart), hex ? 16 : 10);
        if (!c) continue; // the reference stays as written
        if (out.isEmpty()) out.reserve(text.size());
        out += view.sliced(copied, amp - copied);
        out += QString::fromUcs4(&*c, 1);
        copied = i;
    }
    // A replacement always moves `copied` past zero, so zero means that nothing matched.
    if (copied == 0) return text;
    out += view.sliced(copied);
    return out;
}

} // namespace

QString decode(const QString &text, Rules rules)
{
    QString out = replaceNumeric(text, false, rules.upperCaseHexMark);
    out = replaceNumeric(out, true, rules.upperCaseHexMark);
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&apos;"), QLatin1String("'"));
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    if (rules.noBreakSpace) out.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

} // namespace character_references
