/*
 * Supplies the table of editable store texts for each platform. Both lists are built on the first
 * call and then shared, so callers get a reference that stays valid for the rest of the run.
 */
#include "data/aso_field_spec.h"

namespace {

AsoFieldSpec makeField(const char *key, const char *labelKey, const char *defaultLabel, const char *hintKey,
                  const char *placeholder, int maxLength, int lines)
{
    // Filled by position, so the arguments must follow the member order of AsoFieldSpec. The first
    // five are all QString, and swapping two of them would still compile.
    return AsoFieldSpec{QString::fromUtf8(key),         QString::fromUtf8(labelKey),    QString::fromUtf8(defaultLabel),
                        QString::fromUtf8(hintKey),     QString::fromUtf8(placeholder), maxLength,
                        lines};
}

} // namespace

const QList<AsoFieldSpec> &AsoFieldSpec::forPlatform(StorePlatform platform)
{
    static const QList<AsoFieldSpec> android{
        makeField("playTitle", "field_play_title", "Title", "hint_play_title", "App title on Google Play...", 30, 1),
        makeField("playShortDescription", "field_play_short_description", "Short description", "hint_play_short_description",
             "Short description...", 80, 2),
        makeField("playFullDescription", "field_play_full_description", "Full description", "hint_play_full_description",
             "Full description...", 4000, 6),
    };
    static const QList<AsoFieldSpec> ios{
        makeField("asoSubtitle", "field_subtitle", "Subtitle", "hint_aso_subtitle", "App Store subtitle...", 30, 1),
        makeField("asoKeywords", "field_keywords", "Keywords", "hint_aso_keywords", "keyword1,keyword2,keyword3...", 100, 1),
        makeField("asoPromotionalText", "field_promotional_text", "Promotional Text", "hint_aso_promotional_text",
             "Promotional text...", 170, 2),
    };
    // Any platform other than android gets the ios list, so a new platform would need its own
    // branch.
    return platform == StorePlatform::android ? android : ios;
}
