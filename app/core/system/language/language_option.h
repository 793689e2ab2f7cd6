#pragma once

#include <QList>
#include <QString>

// The interface languages, in their fixed order (supported locales, language menu, loading).
enum class LanguageOption {
    english, arabic, bulgarian, bengali, bosnian, czech, danish, german, greek, spanish,
    finnish, french, hebrew, hindi, croatian, hungarian, indonesian, italian, japanese, korean,
    dutch, norwegian, polish, portuguese, romanian, serbian, russian, slovak, albanian, swedish,
    thai, turkish, ukrainian, chinese,
};

namespace language_option {

const QList<LanguageOption> &all();
QString code(LanguageOption option);       // two letters: asset name, locale, preference
QString nativeName(LanguageOption option); // label of the language menu
QString flag(LanguageOption option);       // emoji flag of the language's region
bool isRightToLeft(LanguageOption option);

// The first option whose code equals the text exactly; english when none does.
LanguageOption fromLanguageCode(const QString &code);

} // namespace language_option
