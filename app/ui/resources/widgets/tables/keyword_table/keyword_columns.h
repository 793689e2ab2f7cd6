#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// The columns of the keyword table, in their order from the leading edge.
enum class KeywordColumn { select, pin, country, keyword, lastUpdate, rank, status, change, popularity, difficulty, relevance, competitors };

// Which optional columns show.
struct KeywordColumnOptions {
    bool selection = false;
    bool pins = false;
    bool country = false;
    bool relevance = false;
    // The status column's width: wider than its usual 30 px when its header is a whole word.
    double statusWidth = 30;
    bool operator==(const KeywordColumnOptions &) const = default;
};

struct KeywordColumnSpan {
    KeywordColumn column;
    double left = 0;
    double width = 0;
    QRectF rect(double top, double height) const { return QRectF(left, top, width, height); }
};

// One geometry for the header, the rows and the hit tests: the cells between 20 px side
// paddings (the row's 12 px margin and 8 px padding), the keyword cell taking what is left,
// mirrored for right-to-left layouts.
class KeywordColumns {
public:
    static constexpr double kSidePadding = 20;
    static constexpr double kRowMargin = 12;
    static constexpr double kRowHeight = 38;
    static constexpr double kHeaderHeight = 36;
    static constexpr double kMinimumWidth = 900;

    static double fixedWidth(KeywordColumn column);
    // The status column's header: the first letter of its title where a letter stands for a word
    // (scripts with capital letters), else the whole title, which the column then widens to hold.
    static QString statusHeader(const QString &title);
    // The sort id of a column, or -1 when it does not sort.
    static int sortId(KeywordColumn column);

    static QList<KeywordColumnSpan> layout(double width, const KeywordColumnOptions &options, bool rightToLeft);
    // The column under an x position, if any.
    static const KeywordColumnSpan *at(const QList<KeywordColumnSpan> &spans, double x);
    static const KeywordColumnSpan *find(const QList<KeywordColumnSpan> &spans, KeywordColumn column);
};
