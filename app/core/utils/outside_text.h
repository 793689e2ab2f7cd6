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

// The text as a tooltip shows it, character for character: Qt takes a tooltip that looks like
// HTML as rich text (tags applied, images loaded), so such a text is handed over as an escaped
// paragraph; other text is given unchanged.
QString forToolTip(const QString &text);

// The text cut to at most `maxChars` UTF-16 units without splitting a surrogate pair.
QString bounded(QStringView text, qsizetype maxChars);

} // namespace outside_text
