#pragma once

#include "data/store_platform.h"

#include <QList>
#include <QString>

// One keyword-relevant store text of a platform, with the store's length limit.
class AsoFieldSpec {
public:
    QString key;          // the key in an AppVersion's regionAsoFields
    QString labelKey;     // translation key of the field's label
    QString defaultLabel; // English label
    QString hintKey;      // translation key of the hint in the empty field
    QString placeholder;  // English placeholder
    int maxLength = 0;    // the store's character limit
    int lines = 1;        // lines of the editing field

    // The three field definitions of android for android, of ios otherwise, in the order the screens list them.
    static const QList<AsoFieldSpec> &forPlatform(StorePlatform platform);
};
