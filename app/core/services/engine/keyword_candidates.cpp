/*
 * Builds the list of keywords worth checking for an app out of its own texts. extract() gathers
 * name, subtitle, keyword lists, tracked keywords and store metadata, and feeds everything into
 * one Set. Short texts are cut by extractWords() and their words paired even when they are not
 * neighbours; running text goes through candidatesFromText(), which joins only neighbouring words.
 * Matching is done on lower-case text, so the helpers expect words that have already been lowered.
 * For English-speaking countries, singular and plural forms are added as well.
 */
#include "services/engine/keyword_candidates.h"
#include "data/json_map_reader.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// White space as the pattern language of the store texts knows it: ASCII spaces plus the
// Unicode ones (French texts carry U+00A0), so it is spelled out rather than left to \s.
#define TF_SPACE_CLASS "\\t\\n\\x{0b}\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}"

// The pattern object is never deleted, so the reference stays valid until the program ends.
const QRegularExpression &rx(const char *pattern, QRegularExpression::PatternOptions options = {})
{
    // Callers keep the reference in a function-local static, so each pattern is built once.
    auto *re = new QRegularExpression(QString::fromUtf8(pattern), options);
    re->optimize();
    return *re;
}

// Keeps the space, since extractWords puts a space in place of each match: "don't" becomes "don
// t". The token pattern below has no space, because its matches are removed and the word closes up
// to "dont".
const QRegularExpression &wordsNonWord() { static const auto &r = rx("[^\\p{L}\\p{N} ]"); return r; }
const QRegularExpression &tokensNonWord() { static const auto &r = rx("[^\\p{L}\\p{N}]"); return r; }
const QRegularExpression &webAddress() { static const auto &r = rx("https?://[^" TF_SPACE_CLASS "]+"); return r; }
// Matches whole words without capitals: "budget" is found, while "Budget" gives nothing, because
// no word boundary lies after its capital.
const QRegularExpression &lowerWord() { static const auto &r = rx("\\b[\\p{Ll}\\p{N}]+\\b"); return r; }

bool isAsciiWord(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool isLabelChar(char16_t c) { return isAsciiWord(c) || c == u'-'; }

// The characters of TF_SPACE_CLASS.
bool isSpaceChar(char16_t c)
{
    return (c >= u'\t' && c <= u'\r') || c == u' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Whether one of the top-level names starts at `at` (any letter case; the long s matches "s")
// and ends at a word boundary.
bool topLevelNameAt(const char16_t *text, qsizetype size, qsizetype at)
{
    // Each name is tried until one ends at a boundary. For "come", both "com" and "co" match their
    // letters but are followed by another letter, so the result is false.
    static constexpr const char *names[] = {"com", "net", "org", "io", "app", "co", "ai", "me", "eu", "rs"};
    for (const char *name : names) {
        qsizetype i = 0;
        for (; name[i] != '\0'; ++i) {
            if (at + i >= size) {
                break;
            }
            char16_t c = text[at + i];
            if (c >= u'A' && c <= u'Z') {
                c = char16_t(c + 32);
            } else if (c == 0x017F) {
                c = u's';
            }
            if (c != char16_t(name[i])) {
                break;
            }
        }
        // The boundary compares the last letter as written (the long s is no word character).
        if (name[i] == '\0' && isAsciiWord(text[at + i - 1]) != (at + i < size && isAsciiWord(text[at + i]))) {
            return true;
        }
    }
    return false;
}

// Replaces with one space each match of
//   \b[\w-]+(\.[\w-]+)*\.(com|net|org|io|app|co|ai|me|eu|rs)\b[^TF_SPACE_CLASS]*
// (any letter case, \w and \b of ASCII), as a global pattern replacement does, in one pass: a
// match from s exists exactly when a "." followed by a top-level name lies after s and before the
// first character that cannot continue a dotted name from s (one outside [\w.-], or a second
// "." in a row), and it always runs to the next white space.
QString replaceDomainWords(const QString &input)
{
    const char16_t *t = reinterpret_cast<const char16_t *>(input.utf16());
    const qsizetype n = input.size();
    // Looks at the character before i, so i must be at least 1. Both scans below start at s + 1.
    const auto breaksName = [t](qsizetype i) {
        return !(isLabelChar(t[i]) || t[i] == u'.') || (t[i] == u'.' && t[i - 1] == u'.');
    };
    QString out;
    qsizetype copied = 0;
    qsizetype nextBreak = 0; // the first break after the current start, once computed
    qsizetype nextName = 0;  // the first "." + top-level name after the current start, once computed
    qsizetype s = 0;
    while (s < n) {
        // True where word and non-word characters meet. At the start of the text, only a word
        // character counts as a boundary.
        const bool boundary = (s > 0 && isAsciiWord(t[s - 1])) != isAsciiWord(t[s]);
        if (!boundary || !isLabelChar(t[s])) {
            ++s;
            continue;
        }
        // A break found earlier stays the first one for every later start before it, so it is
        // computed again only once s has reached it. The same holds for nextName. Neither scan
        // covers a stretch twice, which keeps the work linear in the text length.
        if (nextBreak <= s) {
            nextBreak = s + 1;
            while (nextBreak < n && !breaksName(nextBreak)) {
                ++nextBreak;
            }
        }
        if (nextName <= s) {
            nextName = s + 1;
            while (nextName < n && !(t[nextName] == u'.' && topLevelNameAt(t, n, nextName + 1))) {
                ++nextName;
            }
        }
        // The name must be reached before the chain breaks. In "see my-app.com/x now", the start
        // at 0 has its break at 3 and the name at 10, so it is skipped. The start at 4 has the
        // name at 10 and the break at 14, so "my-app.com/x" is replaced up to the space at 16.
        if (nextName >= nextBreak) {
            ++s;
            continue;
        }
        // No white space can lie between s and nextName, since it would have been a break, so the
        // search for the end may start at the name.
        qsizetype end = nextName;
        while (end < n && !isSpaceChar(t[end])) {
            ++end;
        }
        out += QStringView(input).sliced(copied, s - copied);
        out += u' ';
        copied = end;
        s = end;
    }
    // A match always moves copied past 0, so 0 means that nothing was replaced.
    if (copied == 0) {
        return input;
    }
    out += QStringView(input).sliced(copied);
    return out;
}

// True for an empty text as well. candidatesFromText relies on this to treat an empty piece as a
// short token.
bool isAsciiLettersAndDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    });
}

// Non-empty and only the digits 0 to 9.
bool isAsciiDigits(QStringView text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; });
}

// The entries are in lower case, so a word has to be lowered before it is looked up.
const QSet<QString> &stopWords()
{
    static const QSet<QString> words = [] {
        const char *list[] = {
            "the", "a", "an", "and", "or", "for", "to", "in", "on", "of", "is", "are", "was", "were", "with",
            "your", "you", "my", "our", "their", "this", "that", "it", "be", "do", "can", "will", "have", "has",
            "not", "all", "but", "from", "by", "at", "as", "we", "us", "its", "them", "whether", "which", "once",
            "own", "few", "less", "never", "anyone", "everyone", "more", "now", "no", "so", "up", "out", "just",
            "into", "over", "after", "if", "than", "then", "each", "every", "other", "one", "two", "only", "what",
            "when", "where", "who", "well", "even", "much", "many", "also", "about", "most", "any", "how", "app",
            "get", "use", "see", "lets", "keep", "set", "make", "made", "take", "using", "used", "build", "built",
            "choose", "create", "find", "makes", "record", "save", "spend", "start", "watch", "works", "working",
            "download", "unlock", "unlocks", "add", "come", "way", "need", "want", "help", "among", "does", "did",
            "done", "been", "being", "because", "while", "before", "during", "through", "again", "both", "very",
            "too", "same", "such", "there", "here", "these", "those", "they", "his", "her", "she", "off", "per",
            "via", "yet", "still", "since", "until", "without", "within", "onto", "upon", "would", "should",
            "could", "may", "might", "must", "like", "under", "down", "three", "four", "five", "prepare",
            "prepares", "broken", "written", "finished", "issue", "issues", "learn", "repeat", "bought", "expire"};
        QSet<QString> set;
        for (const char *w : list) {
            set.insert(QString::fromLatin1(w));
        }
        return set;
    }();
    return words;
}

// Holds single lower-case characters only: capitals and accents written as separate combining
// marks pass through unchanged. A replacement can be longer than its character, as with "ß" to
// "ss".
const QHash<QChar, QString> &diacritics()
{
    static const QHash<QChar, QString> map = [] {
        QHash<QChar, QString> m;
        auto put = [&m](const char16_t *chars, const char *replacement) {
            for (const char16_t *c = chars; *c; ++c) {
                m.insert(QChar(*c), QString::fromLatin1(replacement));
            }
        };
        put(u"àáâãäå", "a");
        put(u"æ", "ae");
        put(u"ç", "c");
        put(u"èéêë", "e");
        put(u"ìíîï", "i");
        put(u"ð", "d");
        put(u"ñ", "n");
        put(u"òóôõöø", "o");
        put(u"ùúûü", "u");
        put(u"ýÿ", "y");
        put(u"š", "s");
        put(u"ž", "z");
        put(u"čć", "c");
        put(u"đ", "dj");
        put(u"ß", "ss");
        put(u"ą", "a");
        put(u"ę", "e");
        put(u"ł", "l");
        put(u"ń", "n");
        put(u"ś", "s");
        put(u"źż", "z");
        put(u"ř", "r");
        put(u"ď", "d");
        put(u"ť", "t");
        put(u"ň", "n");
        put(u"ě", "e");
        put(u"ů", "u");
        return m;
    }();
    return map;
}

// No phrase reaches across one of these. The line break and the bullet count too, so the entries
// of a list stay apart.
bool isSentenceEnd(char16_t c) { return c == u'.' || c == u'!' || c == u'?' || c == u'\n' || c == 0x2022; }

// Each of these separates on its own, unlike white space, which is taken as a run. Two in a row,
// or one next to a space, therefore leave an empty piece between them.
bool isTokenPunctuation(char16_t c)
{
    switch (c) {
    case u',': case u';': case u':': case u'-': case u'(': case u')': case u'[': case u']': case u'/': case u'\\':
        return true;
    default:
        return false;
    }
}

// Visits the pieces of `text` the way the original texts are cut, as a split at a pattern does
// with empty pieces kept: each character for which `single` holds is one separator, each run of
// characters for which `inRun` holds is another. One pass, no pattern, no copies.
template <typename Visit>
void forEachPiece(QStringView view, bool (*inRun)(char16_t), bool (*single)(char16_t), Visit &&visit)
{
    const qsizetype n = view.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = view[i].unicode();
        // The single test comes first. With comma as single and space as run, "red, blue" gives
        // "red", an empty piece and "blue", while "red-blue" gives just the two words.
        if (single != nullptr && single(c)) {
            visit(view.sliced(start, i - start));
            start = ++i;
        } else if (inRun(c)) {
            visit(view.sliced(start, i - start));
            while (i < n && inRun(view[i].unicode())) {
                ++i;
            }
            start = i;
        } else {
            ++i;
        }
    }
    // The rest is visited even when it is empty, so an empty text yields one empty piece. The
    // pieces are views into the caller's text and must not outlive it.
    visit(view.sliced(start));
}

QStringList splitAtSeparators(const QString &text, bool (*inRun)(char16_t), bool (*single)(char16_t) = nullptr)
{
    QStringList pieces;
    forEachPiece(text, inRun, single, [&pieces](QStringView piece) { pieces.append(piece.toString()); });
    return pieces;
}

// Splits at commas only, so a term of several words stays whole: "Run, ,Yoga Mat" gives "run" and
// "yoga mat".
QStringList keywordTerms(const QString &field)
{
    QStringList terms;
    for (const QString &part : field.split(QLatin1Char(','))) {
        const QString term = part.trimmed().toLower();
        if (!term.isEmpty()) {
            terms.append(term);
        }
    }
    return terms;
}

// A string is given without its JSON quotes; other values appear as their JSON text, so the number
// 7 becomes "7".
QString valueText(const Json &value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_null()) {
        return QStringLiteral("null");
    }
    return QString::fromStdString(value.dump());
}

} // namespace

bool KeywordCandidates::isStopWord(const QString &word) { return stopWords().contains(word); }

// Returns the words in text order, repeats included, without stop words and single characters.
// "Run & Plan for 5K" gives "run", "plan" and "5k": the sign becomes a space and "for" is a stop
// word.
QStringList KeywordCandidates::extractWords(const QString &text)
{
    QString cleaned = text.toLower();
    cleaned.replace(wordsNonWord(), QStringLiteral(" "));
    QStringList words;
    for (const QString &piece : splitAtSeparators(cleaned, isSpaceChar)) {
        if (piece.size() >= 2 && !isStopWord(piece)) {
            words.append(piece);
        }
    }
    return words;
}

QString KeywordCandidates::removeDiacritics(const QString &text)
{
    const auto &map = diacritics();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        auto it = map.constFind(c);
        if (it != map.constEnd()) {
            out += *it;
        } else {
            out += c;
        }
    }
    return out;
}

// Adds the text and, if it has accents, its plain form too: "café" also adds "cafe".
void KeywordCandidates::addWithAscii(Set &set, const QString &text)
{
    set.add(text);
    const QString plain = removeDiacritics(text);
    if (plain != text) {
        set.add(plain);
    }
}

// Takes a run of neighbouring words and adds each window of two and three. "daily habit tracker"
// gives "daily habit", "habit tracker" and all three together. A window that repeats a word is
// skipped; single words are added only when unigrams is set.
void KeywordCandidates::emitPhrase(const QStringList &run, Set &set, bool unigrams)
{
    const qsizetype n = run.size();
    if (unigrams) {
        for (const QString &word : run) {
            addWithAscii(set, word);
        }
    }
    // Written as i + 1 < n so that a run of one word, or none, makes no window.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (run[i] != run[i + 1]) {
            addWithAscii(set, run[i] + QLatin1Char(' ') + run[i + 1]);
        }
    }
    for (qsizetype j = 0; j + 2 < n; ++j) {
        if (run[j] != run[j + 1] && run[j] != run[j + 2] && run[j + 1] != run[j + 2]) {
            addWithAscii(set, run[j] + QLatin1Char(' ') + run[j + 1] + QLatin1Char(' ') + run[j + 2]);
        }
    }
}

QStringList KeywordCandidates::candidatesFromText(const QString &text, const QString &excludeText, bool unigrams)
{
    // Words of the exclude text never become part of a phrase. Stop words need no filtering here,
    // since they are rejected later in any case.
    QSet<QString> excluded;
    {
        QString cleaned = excludeText.toLower();
        cleaned.replace(wordsNonWord(), QStringLiteral(" "));
        for (const QString &piece : splitAtSeparators(cleaned, isSpaceChar)) {
            if (piece.size() >= 2) {
                excluded.insert(piece);
            }
        }
    }

    QString body = text;
    body.replace(webAddress(), QStringLiteral(" "));
    body = replaceDomainWords(body);

    // Lower-casing maps letters to letters, so the whole text can be lowered once before it is cut
    // into sentences and tokens.
    const QString lowered = body.toLower();
    Set phrases;
    QStringList run;
    // Called for every token that may not be part of a phrase, so that no phrase bridges a gap.
    // "habit tracker for busy people" gives "habit tracker" and "busy people", but not "tracker
    // busy".
    const auto endRun = [&] {
        if (!run.isEmpty()) {
            emitPhrase(run, phrases, unigrams);
            run.clear();
        }
    };
    forEachPiece(lowered, isSentenceEnd, nullptr, [&](QStringView sentence) {
        forEachPiece(sentence, isSpaceChar, isTokenPunctuation, [&](QStringView piece) {
            // ASCII letters and digits are letters and numbers: only other tokens need the pattern.
            // A short ASCII token never extends a phrase, so it is not copied.
            const bool ascii = isAsciiLettersAndDigits(piece);
            // Catches empty pieces too. The one between comma and space in "red, blue" ends the
            // run, so "red blue" is not formed.
            if (ascii && piece.size() < 3) {
                endRun();
                return;
            }
            QString token = piece.toString();
            if (!ascii) {
                // Signs inside a token are removed before its length is judged, so one that
                // shrinks below three characters is rejected below.
                token.remove(tokensNonWord());
            }
            // Pure numbers such as "2024" end the phrase, while a mix such as "365days" may extend
            // it.
            const bool extends = token.size() >= 3 && !isStopWord(token) && !excluded.contains(token)
                && !isAsciiDigits(token);
            if (extends) {
                run.append(token);
            } else {
                endRun();
            }
        });
        // The last run of a sentence has no rejected token after it. Without this call, it would
        // be lost or run on into the next sentence.
        endRun();
    });
    QStringList sorted = phrases.items();
    std::sort(sorted.begin(), sorted.end()); // by UTF-16 code units
    return sorted;
}

// Pairs each word with every later one, not just its neighbour, and keeps their order: "habit",
// "tracker", "daily" gives "habit tracker", "habit daily" and "tracker daily".
void KeywordCandidates::addOrderedPairs(Set &set, const QStringList &words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            if (words[i] != words[j]) {
                addWithAscii(set, words[i] + QLatin1Char(' ') + words[j]);
            }
        }
    }
}

// Joins each entry of one list with each of the other in both orders, skipping equal entries. An
// entry may itself have several words: "yoga mat" and "run" give "yoga mat run" and "run yoga
// mat". The number of phrases grows with the product of the list lengths.
void KeywordCandidates::addBigramCombinations(Set &set, const QStringList &first, const QStringList &second)
{
    for (const QString &x : first) {
        for (const QString &y : second) {
            if (x == y) {
                continue;
            }
            const QString forward = x + QLatin1Char(' ') + y;
            const QString backward = y + QLatin1Char(' ') + x;
            set.add(forward);
            set.add(backward);
            const QString plainForward = removeDiacritics(forward);
            if (plainForward != forward) {
                set.add(plainForward);
            }
            const QString plainBackward = removeDiacritics(backward);
            if (plainBackward != backward) {
                set.add(plainBackward);
            }
        }
    }
}

QString KeywordCandidates::pluralize(const QString &w)
{
    if (w.size() < 3) {
        return w;
    }
    // A word ending in a single "s" is taken as plural already and stays. The "s" test in the next
    // condition is thus reached only by "ss", as in "pass" to "passes".
    if (w.endsWith(QLatin1Char('s')) && !w.endsWith(QLatin1String("ss"))) {
        return w;
    }
    if (w.endsWith(QLatin1Char('s')) || w.endsWith(QLatin1Char('x')) || w.endsWith(QLatin1Char('z'))
        || w.endsWith(QLatin1String("ch")) || w.endsWith(QLatin1String("sh"))) {
        return w + QLatin1String("es");
    }
    // Only "y" after a consonant changes: "story" becomes "stories", "day" becomes "days". The
    // length test at the top guarantees that the second-last letter exists.
    if (w.endsWith(QLatin1Char('y')) && !QStringLiteral("aeiou").contains(w.at(w.size() - 2))) {
        return w.left(w.size() - 1) + QLatin1String("ies");
    }
    return w + QLatin1Char('s');
}

QString KeywordCandidates::singularize(const QString &w)
{
    const qsizetype n = w.size();
    // The length test spares short words: "stories" becomes "story", but "ties" goes on to the
    // last rule and becomes "tie".
    if (w.endsWith(QLatin1String("ies")) && n > 4) {
        return w.left(n - 3) + QLatin1Char('y');
    }
    // These endings lose two letters and must be tried before the plain "s" rule, which would turn
    // "boxes" into "boxe".
    for (const char *ending : {"ses", "xes", "zes", "ches", "shes"}) {
        if (w.endsWith(QLatin1String(ending))) {
            return w.left(n - 2);
        }
    }
    // Words in "ss" and words of three letters are left alone, so "glass" and "gas" stay as they
    // are.
    if (w.endsWith(QLatin1Char('s')) && !w.endsWith(QLatin1String("ss")) && n > 3) {
        return w.left(n - 1);
    }
    return w;
}

QStringList KeywordCandidates::extract(const Input &in)
{
    const Json metadata = in.regionMetadata.value_or(Json::object());

    QString subtitle = in.subtitle.value_or(QString());
    QString keywordField = in.keywordField.value_or(QString());
    std::optional<Json> extra = in.extraAsoFields;
    // Anything but a JSON object is treated as if no extra fields had been given.
    if (extra && !extra->is_object()) {
        extra.reset();
    }
    // Google Play has no keyword field, so the keyword list and the extra fields are dropped for
    // it. Its short summary stands in for a missing subtitle.
    if (in.googlePlay) {
        if (subtitle.isEmpty()) {
            subtitle = JsonMapReader::textInOrEmpty(metadata, "appSummary");
        }
        keywordField.clear();
        extra.reset();
    }
    const QString description = JsonMapReader::textInOrEmpty(metadata, "appDescription");
    const QString developer = JsonMapReader::textInOrEmpty(metadata, "appDeveloper");

    Set c;
    // The letters used from here on: t and s hold the single words of name and subtitle, while k
    // and x hold whole comma-separated terms, which may contain spaces.
    const QStringList t = extractWords(in.appName);
    const QStringList s = subtitle.isEmpty() ? QStringList() : extractWords(subtitle);

    QStringList k;
    for (const QString &term : keywordTerms(keywordField)) {
        k.append(term);
        addWithAscii(c, term);
    }
    QStringList x;
    if (extra) {
        for (const QString &term : keywordTerms(JsonMapReader::textInOrEmpty(*extra, "asoKeywords"))) {
            x.append(term);
            addWithAscii(c, term);
        }
    }
    // Tracked keywords go in trimmed and lowered only; no accent-free form is added.
    if (in.trackedKeywords) {
        for (const QString &tracked : *in.trackedKeywords) {
            const QString term = tracked.trimmed().toLower();
            if (!term.isEmpty()) {
                c.add(term);
            }
        }
    }

    // Nothing is excluded from name and subtitle. The developer's words are kept out only of the
    // long text at the end.
    for (const QString &phrase : candidatesFromText(in.appName, QString())) {
        c.add(phrase);
    }
    if (!subtitle.isEmpty()) {
        for (const QString &phrase : candidatesFromText(subtitle, QString())) {
            c.add(phrase);
        }
    }

    addOrderedPairs(c, t);
    addBigramCombinations(c, t, s);
    addOrderedPairs(c, s);

    // The list b includes k itself, so the keyword terms are also combined with one another and
    // not only with the words of name and subtitle.
    const QStringList b = t + s + k;
    addBigramCombinations(c, b, k);

    if (extra) {
        const QStringList e = extractWords(JsonMapReader::textInOrEmpty(*extra, "asoSubtitle"));
        addBigramCombinations(c, b, x);
        addBigramCombinations(c, e, k);
        addBigramCombinations(c, x, x);
    }

    const QString &cc = in.country;
    // The singular and plural rules are English ones, so they run only for these countries. The
    // comparison is case-sensitive and expects a lower-case code.
    const bool english = cc.startsWith(QLatin1String("us")) || cc.startsWith(QLatin1String("gb"))
        || cc.startsWith(QLatin1String("au")) || cc.startsWith(QLatin1String("ca")) || cc == QLatin1String("en");
    if (english) {
        // Read from the description in its original letter case, since lowering it first would
        // make the brand test below useless.
        QSet<QString> lowerWords;
        auto it = lowerWord().globalMatch(description);
        while (it.hasNext()) {
            lowerWords.insert(it.next().captured(0));
        }
        // A name word that the description never writes in lower case, in either number, counts as
        // a brand. With "Foobar keeps your budgets simple", "foobar" is a brand, while "budget" is
        // not, because its plural occurs. Without a description, no word is a brand.
        auto isBrand = [&](const QString &w) {
            if (description.isEmpty()) {
                return false;
            }
            return !lowerWords.contains(w) && !lowerWords.contains(singularize(w)) && !lowerWords.contains(pluralize(w));
        };
        auto addVariants = [&c](const QStringList &words, bool plural) {
            QStringList forms;
            for (const QString &w : words) {
                // The rules fit single words only, so terms with a space are passed over.
                if (w.contains(QLatin1Char(' '))) {
                    continue;
                }
                if (plural) {
                    const QString p = pluralize(w);
                    if (p != w) {
                        forms.append(p);
                    }
                }
                const QString sg = singularize(w);
                if (sg != w && sg.size() >= 3) {
                    forms.append(sg);
                }
            }
            for (const QString &form : forms) {
                c.add(form);
            }
        };
        QStringList brands;
        QStringList others;
        for (const QString &w : t) {
            (isBrand(w) ? brands : others).append(w);
        }
        // Brands get a singular form but no invented plural; the other words get both.
        addVariants(brands, false);
        addVariants(others + s + k + x, true);
    }

    // The parts are later joined by line breaks, which end a sentence, so no phrase mixes the end
    // of one part with the start of the next.
    QStringList longParts;
    longParts.append(in.appName);
    if (!subtitle.isEmpty()) {
        longParts.append(subtitle);
    }
    const QString promo = in.promotionalText.value_or(QString());
    if (!promo.isEmpty()) {
        longParts.append(promo);
    }
    longParts.append(description);
    if (metadata.is_object()) {
        auto genres = metadata.find("appGenres");
        if (genres != metadata.end() && genres->is_array()) {
            for (const Json &genre : *genres) {
                longParts.append(valueText(genre));
            }
        }
    }
    // The developer's own words are excluded here. Single words from this long text are added only
    // for Google Play; otherwise it contributes just phrases of two and three words.
    for (const QString &phrase : candidatesFromText(longParts.join(QLatin1Char('\n')), developer, in.googlePlay)) {
        c.add(phrase);
    }
    return c.items();
}
