#pragma once

#include "data/store_platform.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "utils/json.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

// One region's store data and texts, as the version tile and the add-version dialog show them:
// in the manual add-version form first the name and release-date fields; the metadata grid (or,
// where the caller asks, a spinner or "dialog_no_metadata" while the region has none); the
// description, editable or in a read-only box; and, for own and clients' applications, the ASO
// fields of the store. Texts are read from the regions' data at every rebuild, and edits go to
// the caller's callbacks, which record them there. An editable field whose region and key stay
// survives a rebuild with its focus and cursor; when the data changed under it (a copy from
// another region) it takes the new text.
class RegionCard : public QWidget {
    Q_OBJECT
public:
    using TextChanged = std::function<void(const QString &region, const QString &text)>;
    struct Config {
        std::shared_ptr<VersionRegionData> regions;
        QString region;
        version_tile::MetadataRules rules;
        // The manual add-version form's fields for the name and the release date, first.
        bool nameAndDateFields = false;
        TextChanged onNameChanged;
        TextChanged onReleaseDateChanged;
        // A region without metadata says so: a spinner while `loading`, else the notice.
        bool tellsMissingMetadata = false;
        bool loading = false;
        // Present: the description is an editable field (shown without metadata too when
        // `descriptionAlways`); absent: a read-only box when the region has a description.
        TextChanged onDescriptionChanged;
        bool descriptionAlways = false;
        bool showAsoFields = false;
        StorePlatform platform = StorePlatform::ios;
        // Present: the ASO texts are editable fields; absent: read-only boxes.
        std::function<void(const QString &region, const QString &field, const QString &text)> onAsoFieldChanged;
    };

    explicit RegionCard(QWidget *parent = nullptr);
    void setConfig(Config config);
    const Config &config() const { return m_config; }

private:
    const Json &metadataOf() const;
    QString asoTextOf(const QString &field) const;
    LiquidGlassTextField *keptOrNewField(const QString &name, const QString &stored, LiquidGlassTextField::Config field);
    void addCaption(const QString &text);

    Config m_config;
    QVBoxLayout *m_layout;
    // Editable fields by object name ("manualName", "description-us", "aso-asoSubtitle", ...).
    QHash<QString, QPointer<LiquidGlassTextField>> m_fields;
    QHash<QString, QPointer<LiquidGlassTextField>> m_used;
};
