#pragma once

// Text from outside (backend answers, store results, files the user picked) on its way into a
// log line, a file name or a stored keyword.

#include <QString>
#include <QStringView>

namespace outside_text {

// Characters that have no place inside one line of text: controls (C0, DEL, C1), line and
// paragraph separators, and format characters such as the bidi embeddings, overrides and
// isolates, zero-width space and the byte-order mark. The zero-width joiner and non-joiner are
// kept: they are part of the spelling in several scripts and of emoji sequences.
bool isInvisible(char32_t c);

// The text without those characters.
QString withoutInvisibles(QStringView text);

// One log line's view of the text: each of those characters written as an escape ("\n", "\t",
// "\u{202E}"), so nothing can split the line or reach the terminal; longer text is cut after
// `maxChars` characters and marked with "…".
QString forLog(QStringView text, qsizetype maxChars = 300);

// Whether the character sets the direction of the text after it: the bidi embeddings and
// overrides, the isolates and the characters that end them (U+202A to U+202E, U+2066 to U+2069).
bool isDirectionalControl(char32_t c);

// The text as a label, a menu entry or a painted row shows it: the directional controls and the
// other control characters (all but tab and line feed) removed, so that a name can reorder
// neither itself nor the text around it ("Evil<U+202E>gnp.exe" is not drawn as "Evilexe.png").
// The marks (left-to-right and right-to-left) and the joiners stay. Text without such characters
// is given unchanged.
QString forDisplay(const QString &text);

// The text as a tooltip shows it, character for character (forDisplay's form): Qt takes a tooltip
// that looks like HTML as rich text (tags applied, images loaded), so such a text is handed over
// as an escaped paragraph; so is a long text, which then wraps (also inside a long word) instead
// of running off the screen in one line. Other text is given unchanged.
QString forToolTip(const QString &text);

// The text cut to at most `maxChars` UTF-16 units without splitting a surrogate pair.
QString bounded(QStringView text, qsizetype maxChars);

} // namespace outside_text
