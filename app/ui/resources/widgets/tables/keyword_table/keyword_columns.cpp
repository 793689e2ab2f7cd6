/*
 * Works out which columns the keyword table shows, where each stands, how its header is shortened
 * and which sort id it has. layout turns a width and the options into a list of spans in logical
 * order, and at and find search such a list. Both return pointers into the caller's list, which
 * must therefore outlive them.
 */
#include "resources/widgets/tables/keyword_table/keyword_columns.h"

#include "resources/widgets/tables/keyword_table/keyword_table_state.h"

#include <algorithm>

double KeywordColumns::fixedWidth(KeywordColumn column)
{
    switch (column) {
    case KeywordColumn::select: return 24;
    case KeywordColumn::pin: return 24;
    case KeywordColumn::country: return 30;
    // Zero because this column is flexible: it adds nothing to the fixed sum in layout, which
    // gives it the remaining width.
    case KeywordColumn::keyword: return 0;
    case KeywordColumn::lastUpdate: return 100;
    case KeywordColumn::rank: return 80;
    case KeywordColumn::status: return 30;
    case KeywordColumn::change: return 90;
    case KeywordColumn::popularity: return 100;
    case KeywordColumn::difficulty: return 100;
    case KeywordColumn::relevance: return 100;
    case KeywordColumn::competitors: return 170;
    }
    return 0;
}

QString KeywordColumns::statusHeader(const QString &title)
{
    // A letter with a capital form is the initial of its word; the first character of other
    // scripts may be an article, a consonant without its vowel sign or half a syllable.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    // Read as a whole code point, so a letter made of two UTF-16 units is not cut in half.
    // "Status" gives "S", while a title in a script without letter case comes back whole.
    const char32_t first = trimmed.toUcs4().constFirst();
    if (QChar::isUpper(first) || QChar::isLower(first) || QChar::isTitleCase(first)) return QString::fromUcs4(&first, 1);
    return trimmed;
}

int KeywordColumns::sortId(KeywordColumn column)
{
    switch (column) {
    case KeywordColumn::keyword: return KeywordSortColumn::keyword;
    case KeywordColumn::lastUpdate: return KeywordSortColumn::lastUpdate;
    case KeywordColumn::rank: return KeywordSortColumn::rank;
    case KeywordColumn::change: return KeywordSortColumn::change;
    case KeywordColumn::popularity: return KeywordSortColumn::popularity;
    case KeywordColumn::difficulty: return KeywordSortColumn::difficulty;
    case KeywordColumn::relevance: return KeywordSortColumn::relevance;
    case KeywordColumn::competitors: return KeywordSortColumn::competitors;
    default: return -1;
    }
}

QList<KeywordColumnSpan> KeywordColumns::layout(double width, const KeywordColumnOptions &o, bool rightToLeft)
{
    QList<KeywordColumn> order;
    if (o.selection) order << KeywordColumn::select;
    if (o.pins) order << KeywordColumn::pin;
    if (o.country) order << KeywordColumn::country;
    order << KeywordColumn::keyword << KeywordColumn::lastUpdate << KeywordColumn::rank << KeywordColumn::status
          << KeywordColumn::change << KeywordColumn::popularity << KeywordColumn::difficulty;
    if (o.relevance) order << KeywordColumn::relevance;
    order << KeywordColumn::competitors;

    // The option can only widen the status column, never take it below its fixed width.
    auto widthOf = [&o](KeywordColumn c) { return c == KeywordColumn::status ? std::max(o.statusWidth, fixedWidth(c)) : fixedWidth(c); };
    double fixed = 0;
    for (KeywordColumn c : order) fixed += widthOf(c);
    const double inner = std::max(0.0, width - 2 * kSidePadding);
    // At 900 px without optional columns the others take 670, leaving 860 - 670 = 190 for the
    // keyword. With all four on they take 848, only 12 is left and the floor of 60 applies, so the
    // spans then add up to more than the width.
    const double keywordWidth = std::max(60.0, inner - fixed);

    QList<KeywordColumnSpan> spans;
    double x = kSidePadding;
    for (KeywordColumn c : order) {
        const double w = c == KeywordColumn::keyword ? keywordWidth : widthOf(c);
        KeywordColumnSpan span{c, x, w};
        // Only the position is mirrored; the list keeps its logical order. At width 900 a cell at
        // 20 that is 190 wide moves to 690.
        if (rightToLeft) span.left = width - x - w;
        spans << span;
        x += w;
    }
    return spans;
}

const KeywordColumnSpan *KeywordColumns::at(const QList<KeywordColumnSpan> &spans, double x)
{
    // The right edge is exclusive, so a point on a shared border belongs to one column only. The
    // side paddings belong to none and give null.
    for (const KeywordColumnSpan &s : spans)
        if (x >= s.left && x < s.left + s.width) return &s;
    return nullptr;
}

const KeywordColumnSpan *KeywordColumns::find(const QList<KeywordColumnSpan> &spans, KeywordColumn column)
{
    // Gives null for an optional column that is not shown.
    for (const KeywordColumnSpan &s : spans)
        if (s.column == column) return &s;
    return nullptr;
}
