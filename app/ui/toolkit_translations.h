#pragma once

#include <QString>

// Puts the toolkit's own texts (the text fields' context menu, standard buttons and dialogs) into
// the interface language: loads Qt's translation catalogue of that language, replacing the one
// loaded before. Languages Qt ships no catalogue for keep the toolkit's English texts. Returns
// whether a catalogue is installed now.
bool installToolkitTranslations(const QString &languageCode);
