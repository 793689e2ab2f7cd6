#pragma once

#include <QString>

// Character references in text that the stores answer with (search hints, page descriptions).
namespace character_references {

struct Rules {
    bool upperCaseHexMark = false; // "&#X" counts as "&#x"
    bool noBreakSpace = false;     // "&nbsp;" becomes a plain space
};

// Every decimal reference ("&#" digits ";"), then every hexadecimal one ("&#x" hex digits ";")
// becomes its character; then "&quot;", "&apos;", "&lt;", "&gt;" (and "&nbsp;" when asked), and
// "&amp;" last, so that an escaped entity is decoded once. A numeric reference that names no
// Unicode scalar value (0, a surrogate, beyond U+10FFFF) stays as written. One pass per stage,
// whatever the text holds; it is copied only where something is replaced.
QString decode(const QString &text, Rules rules = {});

} // namespace character_references
