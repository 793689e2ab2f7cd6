/*
 * Builds a column of captions, fields and boxes for one region, and rebuilds it at each setConfig
 * call. Stored texts are looked up in the shared regions data, read-only pieces are created
 * afresh, and editable fields are carried over by name while the region and data object stay the
 * same. During a rebuild m_fields holds the earlier fields and m_used gathers those placed again;
 * what is left over is deleted and m_used becomes the new m_fields. Edits leave through the
 * callbacks in m_config.
 */
#include "resources/widgets/tiles/region_card.h"

#include "data/aso_field_spec.h"
#include "data/store_listing.h"
#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/shared/themed_label.h"
#include "resources/widgets/tiles/description_box.h"
#include "resources/widgets/tiles/read_only_text_box.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QSet>
#include <QVBoxLayout>

// ---- RegionCard ----

RegionCard::RegionCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("regionCardContent"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Returns a reference into the shared data, or to a static empty value when the region has no
// object there, so callers need no null check but must not keep the reference across a change of
// that data.
const Json &RegionCard::metadataOf() const
{
    static const Json none;
    if (!m_config.regions || !m_config.regions->metadata.is_object())
        return none;
    const Json &all = m_config.regions->metadata;
    const auto it = all.find(m_config.region.toStdString());
    return it != all.end() && it->is_object() ? *it : none;
}

// Missing data, an unknown region and an unknown field all give an empty string, which the boxes
// and fields then show as their hint.
QString RegionCard::asoTextOf(const QString &field) const
{
    if (!m_config.regions || !m_config.regions->asoFields.is_object())
        return QString();
    const Json &all = m_config.regions->asoFields;
    const auto region = all.find(m_config.region.toStdString());
    if (region == all.end() || !region->is_object())
        return QString();
    const auto text = region->find(field.toStdString());
    return text == region->end() ? QString() : version_tile::textOf(*text);
}

void RegionCard::addCaption(const QString &text)
{
    m_layout->addWidget(new ThemedLabel(text, 11, &CustomThemes::textTertiary, QFont::Normal, this));
    m_layout->addSpacing(4);
}

LiquidGlassTextField *RegionCard::keptOrNewField(const QString &name, const QString &stored, LiquidGlassTextField::Config field)
{
    // The lookup gives null for an unknown name and also for a field that was destroyed meanwhile,
    // since the hash holds QPointers.
    LiquidGlassTextField *kept = m_fields.value(name);
    if (kept) {
        // Typed here, the data already reads so and the field stays as it is; changed under it
        // (a copy from another region), the field shows the new text.
        kept->setInitialText(stored);
    } else {
        // Only a new field takes the passed configuration. A kept one retains its first hint,
        // limits and callback, which is why the callbacks read m_config when they run instead of
        // capturing the caller's function.
        field.initialText = stored;
        kept = new LiquidGlassTextField(std::move(field), this);
        kept->setObjectName(name);
    }
    // Marks the field as still wanted; without this entry the sweep at the end of setConfig would
    // delete it.
    m_used.insert(name, kept);
    m_layout->addWidget(kept);
    return kept;
}

void RegionCard::setConfig(Config config)
{
    // Fields belong to their region: another region starts fresh fields from its own texts.
    const bool sameRegion = config.region == m_config.region && config.regions == m_config.regions;
    // The region comparison has to come before this move. It compares the shared pointers, so
    // another data object with equal contents still counts as a different region.
    m_config = std::move(config);
    if (!sameRegion) {
        for (const QPointer<LiquidGlassTextField> &field : std::as_const(m_fields)) {
            if (field) {
                field->hide();
                // Deletion is deferred because an edit callback of this very field may have led
                // here; hiding it takes it off the screen at once.
                field->deleteLater();
            }
        }
        m_fields.clear();
    }
    // These fields are spared when the layout is emptied below. After a change of region the set
    // is empty.
    QSet<QWidget *> fields;
    for (const QPointer<LiquidGlassTextField> &field : std::as_const(m_fields)) {
        if (field)
            fields.insert(field);
    }
    // Taking an item out hands over its ownership, and deleting it leaves the widget alone, so
    // widgets and items are disposed of separately. Kept fields merely lose their place until
    // keptOrNewField adds them again.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !fields.contains(w)) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_used.clear();

    bool first = true;
    // Adds a gap above a block unless it is the first one. Without the name and date fields, the
    // metadata's space(8) adds nothing and the description's space(6) adds 6 px.
    const auto space = [&](int px) {
        if (!first)
            m_layout->addSpacing(px);
        first = false;
    };
    const Json &metadata = metadataOf();
    const bool hasMetadata = metadata.is_object();
    const StoreListing listing = StoreListing::fromMap(metadata);
    const auto textIn = [&listing](StoreListing::Field field) { return version_tile::textOf(listing.value(field)); };

    if (m_config.nameAndDateFields) {
        space(0);
        addCaption(translate(QStringLiteral("field_name")));
        keptOrNewField(QStringLiteral("manualName"), textIn(StoreListing::Field::name),
                       {.hintText = translate(QStringLiteral("hint_app_name")), .onChanged = [this](const QString &text) {
                            if (m_config.onNameChanged)
                                m_config.onNameChanged(m_config.region, text);
                        }});
        m_layout->addSpacing(8);
        addCaption(translate(QStringLiteral("field_released")));
        keptOrNewField(QStringLiteral("manualReleased"), version_tile::releaseDateText(textIn(StoreListing::Field::releaseDate)),
                       {.hintText = QStringLiteral("dd.mm.yyyy"), .onChanged = [this](const QString &text) {
                            if (m_config.onReleaseDateChanged)
                                m_config.onReleaseDateChanged(m_config.region, text);
                        }});
    }

    if (hasMetadata) {
        space(8);
        auto *grid = new MetadataGrid(version_tile::metadataItems(metadata, m_config.rules, translate), this);
        grid->setObjectName(QStringLiteral("metadataGrid"));
        m_layout->addWidget(grid);
    } else if (m_config.tellsMissingMetadata) {
        space(8);
        if (m_config.loading) {
            auto *spinner = new Spinner(16, 2, this);
            spinner->setColor(CurrentTheme::instance().colors().accent);
            m_layout->addWidget(spinner, 0, Qt::AlignHCenter);
        } else {
            auto *none = new ThemedLabel(translate(QStringLiteral("dialog_no_metadata")), 12, &CustomThemes::textTertiary,
                                         QFont::Normal, this);
            none->setObjectName(QStringLiteral("noMetadata"));
            m_layout->addWidget(none);
        }
    }

    const QString description = textIn(StoreListing::Field::description);
    const bool editableDescription = bool(m_config.onDescriptionChanged);
    // With metadata, the description appears if it is editable or has text. Without metadata it
    // needs both the edit callback and descriptionAlways, so a read-only description is never
    // shown there.
    if ((hasMetadata && (editableDescription || !description.isEmpty())) || (editableDescription && m_config.descriptionAlways)) {
        space(6);
        addCaption(translate(QStringLiteral("field_description")));
        if (editableDescription) {
            keptOrNewField(QStringLiteral("description-") + m_config.region, description,
                           {.hintText = translate(QStringLiteral("field_description_hint")),
                            .onChanged = [this](const QString &text) {
                                if (m_config.onDescriptionChanged)
                                    m_config.onDescriptionChanged(m_config.region, text);
                            },
                            .maxLines = 4});
        } else {
            m_layout->addWidget(new DescriptionBox(description, this));
        }
    }

    if (m_config.showAsoFields) {
        bool firstField = true;
        for (const AsoFieldSpec &textField : AsoFieldSpec::forPlatform(m_config.platform)) {
            // The first store field stands 16 px below the block above it, later ones 8 px apart;
            // if nothing precedes it, there is no gap.
            space(firstField ? 16 : 8);
            firstField = false;
            addCaption(translate(textField.labelKey) + QStringLiteral(" (") + QString::number(textField.maxLength) + QLatin1Char(')'));
            const QString stored = asoTextOf(textField.key);
            if (!m_config.onAsoFieldChanged) {
                m_layout->addWidget(new ReadOnlyTextBox(stored, translate(textField.hintKey), textField.lines, this));
                continue;
            }
            // The key is copied into the callback, which runs long after the loop variable is
            // gone.
            const QString key = textField.key;
            keptOrNewField(QStringLiteral("aso-") + key, stored,
                           {.hintText = translate(textField.hintKey),
                            .onChanged = [this, key](const QString &text) {
                                if (m_config.onAsoFieldChanged)
                                    m_config.onAsoFieldChanged(m_config.region, key, text);
                            },
                            .maxLength = textField.maxLength,
                            .maxLines = textField.lines});
        }
    }

    // Handles fields of the same region that this configuration no longer asks for, for example
    // after showAsoFields was switched off. They were spared above and now belong to no layout
    // position.
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (it.value() && !m_used.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    m_fields = m_used;
    m_used.clear();
    // The pieces show now (a piece that hid itself, such as an empty grid, stays hidden): left
    // to the layout, pieces built while store answers arrived within one turn of the event loop
    // stayed hidden.
    for (int i = 0; i < m_layout->count(); ++i) {
        // Spacing items have no widget and give null here.
        QWidget *piece = m_layout->itemAt(i)->widget();
        // A new child is hidden without the explicit flag, while a piece that called hide()
        // carries both. Testing isHidden() alone would leave new pieces out.
        if (piece && !(piece->isHidden() && piece->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            piece->show();
    }
    updateGeometry();
}
