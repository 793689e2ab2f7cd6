#include "resources/widgets/tiles/version_tile.h"

#include "data/aso_field_spec.h"
#include "data/store_listing.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icon_button.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/shared/themed_label.h"
#include "resources/widgets/shared/thin_scroll_bars.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Enter, Return or Space: the keys that press a focused control.
bool activates(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

QColor glass(int darkAlpha, int lightAlpha)
{
    return CurrentTheme::instance().isDark() ? QColor(255, 255, 255, darkAlpha) : QColor(0, 0, 0, lightAlpha);
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QLabel *plainLabel(const QString &text, int px, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

QString elide(const QString &text, const QFont &f, double width)
{
    const QFontMetricsF fm(f);
    return fm.horizontalAdvance(text) > width ? fm.elidedText(text, Qt::ElideRight, std::max(0.0, width)) : text;
}

// A read-only store text in a field-coloured box: the value, or the hint in the disabled colour
// when it is empty; at most `lines` lines at 12 px.
class ReadOnlyTextBox : public QWidget {
public:
    ReadOnlyTextBox(const QString &value, const QString &hint, int lines, QWidget *parent = nullptr)
        : QWidget(parent), m_value(value), m_hint(hint), m_lines(std::max(1, lines))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const double lineH = QFontMetricsF(pieces::font(12)).lineSpacing();
        setFixedHeight(int(std::ceil(lineH * m_lines + 16)));
        setAccessibleName(value.isEmpty() ? hint : value);
    }
    QString shownText() const { return m_value.isEmpty() ? m_hint : m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.border, 0.5));
        p.setBrush(c.fieldBackground);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
        const QFont f = pieces::font(12);
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(m_value.isEmpty() ? c.textMuted : c.textPrimary);
        // Wrap into at most m_lines lines, the last cut with an ellipsis.
        const QRectF box = QRectF(rect()).adjusted(12, 8, -12, -8);
        QTextLayout layout(shownText(), f);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        double y = box.top();
        const QString text = shownText();
        for (int i = 0; i < m_lines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(box.width());
            QString part = text.mid(line.textStart(), line.textLength());
            if (i == m_lines - 1 && line.textStart() + line.textLength() < text.size())
                part = fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, box.width());
            p.drawText(QRectF(box.left(), y, box.width(), fm.lineSpacing()),
                       int((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter),
                       part.trimmed());
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }

private:
    QString m_value;
    QString m_hint;
    int m_lines;
};

// The round plus button after the region tabs.
class PlusButton : public QWidget {
public:
    PlusButton(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), m_onTap(std::move(onTap))
    {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(QStringLiteral("+"));
        setFocusPolicy(Qt::StrongFocus);
        focus_ring::enable(this, {.radius = -1});
    }

protected:
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            auto onTap = m_onTap;
            onTap();
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (activates(event) && m_onTap) {
            auto onTap = m_onTap;
            onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_hovered ? c.accent : c.fieldBackground);
        p.drawEllipse(QRectF(rect()));
        paintKitIcon(p, KitIcon::plusBold, QRectF(5.5, 5.5, 13, 13), m_hovered ? QColor(Qt::white) : c.textTertiary);
    }

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

// An arrow at an end of the tab strip.
class StripArrow : public QWidget {
public:
    StripArrow(bool left, std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), m_left(left), m_onTap(std::move(onTap))
    {
        setFixedSize(20, 30);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap) {
            auto onTap = m_onTap;
            onTap();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.translate(width() / 2.0, height() / 2.0);
        // The arrow points the way the strip moves: mirrored in right-to-left layouts.
        const bool pointsLeft = m_left != (layoutDirection() == Qt::RightToLeft);
        p.rotate(pointsLeft ? 90 : -90);
        paintKitIcon(p, KitIcon::chevronDown, QRectF(-7, -7, 14, 14), CurrentTheme::instance().colors().textTertiary);
    }

private:
    bool m_left;
    std::function<void()> m_onTap;
};

} // namespace

QString regionLabel(const QString &code) { return countryFlag(code) + QLatin1Char(' ') + countryShortName(code); }

QCoro::Task<bool> confirmRegionRemoval(QWidget *context, QString region)
{
    auto asking = ConfirmationDialog::show(
        context, translate(QStringLiteral("dialog_remove_region")).replace(QStringLiteral("{region}"), regionLabel(region)),
        translate(QStringLiteral("dialog_remove_region_desc")), translate(QStringLiteral("remove")));
    co_return co_await std::move(asking);
}

// ---- VersionTile ----

VersionTile::VersionTile(Config config, QWidget *parent)
    : QWidget(parent), m_config(std::move(config)), m_expanded(m_config.initiallyExpanded)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new VersionTileHeader(this);
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(12, 10, 12, 12);
    m_bodyLayout->setSpacing(0);
    m_card = new RegionCard(m_body);
    m_card->hide();
    column->addWidget(m_body);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    initRegionTab();
    rebuildBody();
}

VersionTile *VersionTile::fromVersion(const AppVersion &version, std::function<void()> onDelete,
                                      std::function<void()> onEdit, std::function<void()> onExport,
                                      StorePlatform platform, const QStringList &regionOrder, bool showAsoFields,
                                      QWidget *parent)
{
    Config config;
    config.versionString = version.versionString();
    config.notes = version.notes();
    config.appDeveloper = version.appDeveloper();
    config.regions = VersionRegionData::make(version.regionMetadata(), version.regionAsoFields());
    config.regionOrder = regionOrder;
    config.showAsoFields = showAsoFields;
    config.onDelete = std::move(onDelete);
    config.onEdit = std::move(onEdit);
    config.onExport = std::move(onExport);
    config.platform = platform;
    auto *tile = new VersionTile(std::move(config), parent);
    tile->setObjectName(QStringLiteral("version-") + version.id());
    return tile;
}

void VersionTile::setConfig(Config config)
{
    m_config = std::move(config);
    if (!m_config.regionOrder.contains(m_selected))
        initRegionTab();
    m_header->updateGeometry();
    m_header->syncMoreButton();
    m_header->update();
    rebuildBody();
}

QStringList VersionTile::regionCodes() const
{
    return version_tile::allRegionCodes(m_config.regionOrder, m_config.regions->metadata, m_config.regions->asoFields);
}

void VersionTile::initRegionTab()
{
    const QStringList codes = regionCodes();
    m_selected = codes.isEmpty() ? QString() : codes.first();
}

void VersionTile::toggleExpanded()
{
    m_expanded = !m_expanded;
    rebuildBody();
    m_header->update();
    update();
}

void VersionTile::selectRegion(const QString &region)
{
    if (m_selected == region)
        return;
    m_selected = region;
    rebuildBody();
}

void VersionTile::rebuildBody()
{
    if (RegionTabStrip *strip = tabStrip())
        m_stripOffset = strip->offset();
    // Take everything out; the region card stays (and keeps its fields while its region does).
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != m_card) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_body->setVisible(m_expanded);
    if (!m_expanded)
        return;
    const QStringList codes = regionCodes();
    if (codes.isEmpty()) {
        m_card->hide();
        m_bodyLayout->addWidget(new ThemedLabel(translate(QStringLiteral("dialog_no_metadata")), 12, &CustomThemes::textTertiary,
                                                QFont::Normal, m_body));
        return;
    }
    if (!codes.contains(m_selected))
        m_selected = codes.first();

    m_bodyLayout->addWidget(buildTopRow(codes));
    m_bodyLayout->addSpacing(12);

    RegionCard::Config card;
    card.regions = m_config.regions;
    card.region = m_selected;
    card.rules.developerFallback = m_config.appDeveloper;
    card.rules.versionFallback = m_config.versionString;
    // The callbacks are read when a text changes, so a later configuration's count.
    if (m_config.onDescriptionChanged) {
        card.onDescriptionChanged = [this](const QString &region, const QString &text) {
            if (m_config.onDescriptionChanged)
                m_config.onDescriptionChanged(region, text);
        };
    }
    card.showAsoFields = m_config.showAsoFields;
    card.platform = m_config.platform;
    if (m_config.onAsoFieldChanged) {
        card.onAsoFieldChanged = [this](const QString &region, const QString &field, const QString &text) {
            if (m_config.onAsoFieldChanged)
                m_config.onAsoFieldChanged(region, field, text);
        };
    }
    m_card->setConfig(std::move(card));
    m_bodyLayout->addWidget(m_card);
    m_card->show();
}

QWidget *VersionTile::buildTopRow(const QStringList &codes)
{
    m_tabBar = new RegionTabBar;
    RegionTabBar::Config bar;
    bar.codes = codes;
    bar.selected = m_selected;
    bar.removable = bool(m_config.onRemoveRegion) && codes.size() >= 2;
    bar.loading = m_config.isLoading;
    bar.onSelect = [this](const QString &code) { selectRegion(code); };
    bar.onRemove = [this](const QString &code) { spawnDetached(removeRegion(code)); };
    if (m_config.onAddRegion) {
        bar.onAdd = [this] {
            if (m_config.onAddRegion) {
                auto onAdd = m_config.onAddRegion;
                onAdd();
            }
        };
    }
    if (m_config.onCopyFrom) {
        bar.onCopyFrom = [this](const QString &from) {
            if (m_config.onCopyFrom) {
                auto onCopy = m_config.onCopyFrom;
                onCopy(from, m_selected);
            }
        };
    }
    m_tabBar->setConfig(std::move(bar));
    m_tabBar->strip()->setOffset(m_stripOffset);
    return m_tabBar;
}

RegionTabStrip *VersionTile::tabStrip() const { return m_tabBar ? m_tabBar->strip() : nullptr; }

QCoro::Task<void> VersionTile::removeRegion(QString region)
{
    QPointer<VersionTile> self(this);
    const QStringList codes = regionCodes();
    auto asking = confirmRegionRemoval(this, region);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    if (m_config.onRemoveRegion) {
        auto onRemove = m_config.onRemoveRegion;
        onRemove(region);
    }
    if (!self)
        co_return;
    if (region == m_selected && codes.size() > 1) {
        for (const QString &code : codes) {
            if (code != region) {
                m_selected = code;
                break;
            }
        }
        rebuildBody();
    }
}

QCoro::Task<void> VersionTile::showMoreMenu()
{
    QPointer<VersionTile> self(this);
    const CustomThemes &c = CurrentTheme::instance().colors();
    QList<ThemedMenuEntry> entries;
    for (const QString &value : version_tile::moreMenuValues(bool(m_config.onExport), bool(m_config.onEdit),
                                                             bool(m_config.onDelete))) {
        if (value.isEmpty())
            entries.append(themedMenuDivider());
        else if (value == QLatin1String("export"))
            entries.append(themedMenuItem(KitIcon::download, translate(QStringLiteral("settings_export_version")), value));
        else if (value == QLatin1String("edit"))
            entries.append(themedMenuItem(KitIcon::pencil, translate(QStringLiteral("settings_edit_version")), value));
        else
            entries.append(themedMenuItem(KitIcon::bin, translate(QStringLiteral("settings_delete_version")), value, true,
                                          c.red, c.red));
    }
    auto choosing = showThemedPopupMenuBelow(m_header->moreButton(), entries);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    std::function<void()> action;
    if (*chosen == QLatin1String("export"))
        action = m_config.onExport;
    else if (*chosen == QLatin1String("edit"))
        action = m_config.onEdit;
    else if (*chosen == QLatin1String("delete"))
        action = m_config.onDelete;
    if (action)
        action();
}

void VersionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CurrentTheme::instance().colors().surfaceVariant);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    if (m_expanded) {
        p.setBrush(glass(15, 10));
        p.drawRect(QRectF(12, m_header->geometry().bottom() + 1, width() - 24, 0.5));
    }
}

// ---- RegionCard ----

RegionCard::RegionCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("regionCardContent"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

const Json &RegionCard::metadataOf() const
{
    static const Json none;
    if (!m_config.regions || !m_config.regions->metadata.is_object())
        return none;
    const Json &all = m_config.regions->metadata;
    const auto it = all.find(m_config.region.toStdString());
    return it != all.end() && it->is_object() ? *it : none;
}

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
    LiquidGlassTextField *kept = m_fields.value(name);
    if (kept) {
        // Typed here, the data already reads so and the field stays as it is; changed under it
        // (a copy from another region), the field shows the new text.
        kept->setInitialText(stored);
    } else {
        field.initialText = stored;
        kept = new LiquidGlassTextField(std::move(field), this);
        kept->setObjectName(name);
    }
    m_used.insert(name, kept);
    m_layout->addWidget(kept);
    return kept;
}

void RegionCard::setConfig(Config config)
{
    // Fields belong to their region: another region starts fresh fields from its own texts.
    const bool sameRegion = config.region == m_config.region && config.regions == m_config.regions;
    m_config = std::move(config);
    if (!sameRegion) {
        for (const QPointer<LiquidGlassTextField> &field : std::as_const(m_fields)) {
            if (field) {
                field->hide();
                field->deleteLater();
            }
        }
        m_fields.clear();
    }
    QSet<QWidget *> fields;
    for (const QPointer<LiquidGlassTextField> &field : std::as_const(m_fields)) {
        if (field)
            fields.insert(field);
    }
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !fields.contains(w)) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_used.clear();

    bool first = true;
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
            space(firstField ? 16 : 8);
            firstField = false;
            addCaption(translate(textField.labelKey) + QStringLiteral(" (") + QString::number(textField.maxLength) + QLatin1Char(')'));
            const QString stored = asoTextOf(textField.key);
            if (!m_config.onAsoFieldChanged) {
                m_layout->addWidget(new ReadOnlyTextBox(stored, translate(textField.hintKey), textField.lines, this));
                continue;
            }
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
        QWidget *piece = m_layout->itemAt(i)->widget();
        if (piece && !(piece->isHidden() && piece->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            piece->show();
    }
    updateGeometry();
}

// ---- VersionTileHeader ----

namespace {
constexpr double kHeaderPadH = 12;
constexpr double kHeaderPadV = 10;
} // namespace

VersionTileHeader::VersionTileHeader(VersionTile *tile) : QWidget(tile), m_tile(tile)
{
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::enable(this, {.radius = 8, .inside = true});
    m_more = new KitIconButton(KitIcon::moreHorizontal, 14, [] { return CurrentTheme::instance().colors().textSecondary; },
                               [this] { spawnDetached(m_tile->showMoreMenu()); }, this);
    m_more->setObjectName(QStringLiteral("more"));
    m_more->setAccessibleName(translate(QStringLiteral("more_actions")));
    syncMoreButton();
}

void VersionTileHeader::syncMoreButton()
{
    m_more->setVisible(hasMoreButton());
    if (hasMoreButton())
        m_more->move(moreButtonRect().topLeft());
}

void VersionTileHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncMoreButton();
}

void VersionTileHeader::keyPressEvent(QKeyEvent *event)
{
    if (activates(event)) {
        m_tile->toggleExpanded();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool VersionTileHeader::hasMoreButton() const
{
    const VersionTile::Config &c = m_tile->config();
    return c.onExport || c.onEdit || c.onDelete;
}

QRect VersionTileHeader::moreButtonRect() const
{
    if (!hasMoreButton())
        return QRect();
    const int x = layoutDirection() == Qt::RightToLeft ? int(kHeaderPadH) - 4 : width() - int(kHeaderPadH) - 20;
    return QRect(x, (height() - 24) / 2, 24, 24);
}

QSize VersionTileHeader::sizeHint() const
{
    const double line = QFontMetricsF(pieces::font(11)).height();
    return QSize(400, int(std::ceil(std::max(24.0, 2 * line) + 2 * kHeaderPadV)));
}

void VersionTileHeader::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void VersionTileHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (moreButtonRect().contains(event->position().toPoint())) {
        spawnDetached(m_tile->showMoreMenu());
        return;
    }
    m_tile->toggleExpanded();
}

void VersionTileHeader::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const VersionTile::Config &config = m_tile->config();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto m = [&](const QRectF &r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;

    // Version badge.
    const QFont badgeFont = pieces::font(12, QFont::DemiBold);
    const QString badge = QStringLiteral("v") + config.versionString;
    const double badgeW = std::min(160.0, std::ceil(QFontMetricsF(badgeFont).horizontalAdvance(badge)) + 16);
    const QRectF badgeBox = m(QRectF(kHeaderPadH, mid - 11, badgeW, 22));
    QColor tint = c.accent;
    tint.setAlpha(20);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(badgeBox, 6, 6);
    p.setFont(badgeFont);
    p.setPen(c.accent);
    p.drawText(badgeBox, Qt::AlignCenter, elide(badge, badgeFont, badgeW - 8));

    // Trailing: more button (a child of its own), chevron, region count.
    double right = width() - kHeaderPadH;
    if (hasMoreButton())
        right -= 20 + 8;
    paintKitIcon(p, m_tile->isExpanded() ? KitIcon::chevronUp : KitIcon::chevronDown,
                  m(QRectF(right - 16, mid - 8, 16, 16)), c.textMuted);
    right -= 16 + 8;
    const QFont countFont = pieces::font(10);
    const Json &metadata = config.regions->metadata;
    const int regions = metadata.is_object() ? int(metadata.size()) : 0;
    const QString count = QString::number(regions) + QLatin1Char(' ')
                          + translate(regions == 1 ? QStringLiteral("stat_region") : QStringLiteral("stat_regions"));
    const double countW = std::ceil(QFontMetricsF(countFont).horizontalAdvance(count)) + 1;
    p.setFont(countFont);
    p.setPen(c.textMuted);
    p.drawText(m(QRectF(right - countW, 0, countW, height())), Qt::AlignCenter, count);
    right -= countW + 12;

    // Release line and note between them.
    const double left = kHeaderPadH + badgeW + 12;
    const double w = std::max(0.0, right - left);
    const QFont lineFont = pieces::font(11);
    const double lineH = QFontMetricsF(lineFont).height();
    QStringList lines;
    QList<QColor> colors;
    if (const std::optional<Timestamp> released = version_tile::releaseDate(metadata)) {
        lines.append(translate(QStringLiteral("field_released")) + QLatin1Char(' ') + version_tile::formatDate(*released));
        colors.append(c.textSecondary);
    }
    if (config.notes && !config.notes->isEmpty()) {
        lines.append(config.notes->simplified());
        colors.append(c.textTertiary);
    }
    double y = mid - lines.size() * lineH / 2;
    p.setFont(lineFont);
    for (int i = 0; i < lines.size(); ++i) {
        p.setPen(colors[i]);
        p.drawText(m(QRectF(left, y, w, lineH)), int(lead | Qt::AlignVCenter) | Qt::TextSingleLine, elide(lines[i], lineFont, w));
        y += lineH;
    }
}

// ---- DescriptionBox ----

DescriptionBox::DescriptionBox(const QString &text, QWidget *parent) : QScrollArea(parent)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    setObjectName(QStringLiteral("descriptionBox"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_label = plainLabel(text, 11, c.textSecondary);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_label->setContentsMargins(10, 8, 10, 8);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWidget(m_label);
    setStyleSheet(QStringLiteral("QScrollArea#descriptionBox { background: %1; border: 0.5px solid %2; border-radius: 8px; }"
                                 " QScrollArea#descriptionBox > QWidget > QWidget { background: transparent; }")
                      .arg(c.fieldBackground.name(QColor::HexArgb), c.border.name(QColor::HexArgb)));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    useThinScrollBars(this);
}

int DescriptionBox::heightForWidth(int width) const
{
    // The frame's width on each side, so a text that fits needs no scroll bar.
    const int frame = std::max(1, frameWidth());
    return std::min(80, m_label->heightForWidth(std::max(1, width - 2 * frame)) + 2 * frame);
}

// ---- RegionTabBar ----

RegionTabBar::RegionTabBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("regionTabs"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
}

LiquidGlassDropdown *RegionTabBar::copyFrom() const { return m_copy; }

void RegionTabBar::setConfig(Config config)
{
    // Tabs are rebuilt only when what they show changed, so that typing elsewhere in a form
    // keeps the strip (and the pointer's hover on it) as it is.
    const bool same = m_built && config.codes == m_config.codes && config.selected == m_config.selected
        && config.removable == m_config.removable && bool(config.onAdd) == bool(m_config.onAdd)
        && bool(config.onCopyFrom) == bool(m_config.onCopyFrom);
    m_config = std::move(config);
    if (!same)
        rebuild();
    m_spinner->setVisible(m_config.loading);
}

void RegionTabBar::rebuild()
{
    m_built = true;
    const int offset = m_strip ? m_strip->offset() : 0;
    auto *line = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = line->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != m_spinner) {
            // A tab may be handling the click that led here: it goes once that is done.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QStringList codes = m_config.codes;
    m_strip = new RegionTabStrip(
        codes, m_config.selected, m_config.removable,
        [this](const QString &code) {
            if (m_config.onSelect) {
                auto onSelect = m_config.onSelect;
                onSelect(code);
            }
        },
        [this](const QString &code) {
            if (m_config.onRemove) {
                auto onRemove = m_config.onRemove;
                onRemove(code);
            }
        },
        this);
    m_strip->setOffset(offset);
    line->addWidget(m_strip, 1);
    m_plus = nullptr;
    if (m_config.onAdd) {
        m_plus = new PlusButton(
            [this] {
                if (m_config.onAdd) {
                    auto onAdd = m_config.onAdd;
                    onAdd();
                }
            },
            this);
        m_plus->setObjectName(QStringLiteral("addRegion"));
        m_plus->setToolTip(translate(QStringLiteral("add_region")));
        line->addWidget(m_plus);
    }
    line->addStretch(0);
    if (!m_spinner) {
        auto *spinner = new Spinner(14, 1.5, this);
        spinner->setObjectName(QStringLiteral("syncing"));
        spinner->setColor(CurrentTheme::instance().colors().accent);
        m_spinner = spinner;
    }
    line->addWidget(m_spinner);
    m_copy = nullptr;
    if (m_config.onCopyFrom && codes.size() >= 2) {
        QList<GlassOption> items;
        for (const QString &code : codes) {
            if (code != m_config.selected)
                items.append({code, regionLabel(code)});
        }
        m_copy = new LiquidGlassDropdown(translate(QStringLiteral("copy_data_from")), items, QVariant(),
                                         [this](const QVariant &chosen) {
                                             if (m_config.onCopyFrom && chosen.isValid()) {
                                                 auto onCopy = m_config.onCopyFrom;
                                                 onCopy(chosen.toString());
                                             }
                                         },
                                         this);
        m_copy->setObjectName(QStringLiteral("copyFrom"));
        line->addWidget(m_copy);
    }
}

void RegionTabBar::scrollToEnd()
{
    QPointer<RegionTabBar> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_strip)
            self->m_strip->glideToEnd(300);
    });
}

// ---- RegionTabStrip ----

RegionTabStrip::RegionTabStrip(const QStringList &codes, const QString &selected, bool removable,
                               std::function<void(const QString &)> onTap, std::function<void(const QString &)> onRemove,
                               QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(3, 0, 3, 0);
    line->setSpacing(0);
    m_left = new StripArrow(true, [this] { scrollTabs(-80); }, this);
    m_right = new StripArrow(false, [this] { scrollTabs(80); }, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *tabsLine = new QHBoxLayout(row);
    tabsLine->setContentsMargins(0, 3, 0, 3);
    tabsLine->setSpacing(2);
    for (const QString &code : codes) {
        auto *tab = new RegionTab(
            code, code == selected, removable, [onTap, code] { onTap(code); }, [onRemove, code] { onRemove(code); }, row);
        tabsLine->addWidget(tab);
        m_tabs.append(tab);
    }
    row->adjustSize();
    m_scroll->setWidget(row);
    m_scroll->setFixedHeight(30);
    line->addWidget(m_left);
    line->addWidget(m_scroll, 1);
    line->addWidget(m_right);
    m_left->hide();
    m_right->hide();
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &RegionTabStrip::updateScrollArrows);
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // A wanted offset or the end is reached once the tabs are laid out and the range known.
        if (m_toEndMs > 0 && maximum > 0)
            animateTo(maximum, m_toEndMs, true);
        else if (m_wanted > 0)
            m_scroll->horizontalScrollBar()->setValue(m_wanted);
        updateScrollArrows();
    });
}

int RegionTabStrip::offset() const { return m_scroll->horizontalScrollBar()->value(); }

void RegionTabStrip::setOffset(int offset)
{
    m_wanted = offset;
    m_toEndMs = 0;
    m_scroll->horizontalScrollBar()->setValue(offset);
}

void RegionTabStrip::glideToEnd(int durationMs)
{
    m_toEndMs = durationMs;
    if (maximumOffset() > 0)
        animateTo(maximumOffset(), durationMs, true);
}

int RegionTabStrip::maximumOffset() const { return m_scroll->horizontalScrollBar()->maximum(); }

void RegionTabStrip::scrollTabs(int distance)
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    animateTo(std::clamp(bar->value() + distance, 0, bar->maximum()), 200);
}

void RegionTabStrip::animateTo(int offset, int durationMs, bool keepGoingToEnd)
{
    if (!keepGoingToEnd)
        m_toEndMs = 0;
    m_wanted = -1;
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    delete m_animation;
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(easeOut());
    animation->setEndValue(std::clamp(offset, 0, bar->maximum()));
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RegionTabStrip::updateScrollArrows()
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    const bool left = bar->value() > 0;
    const bool right = bar->value() < bar->maximum();
    if (left == m_canLeft && right == m_canRight)
        return;
    m_canLeft = left;
    m_canRight = right;
    m_left->setVisible(left);
    m_right->setVisible(right);
    update();
}

void RegionTabStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateScrollArrows();
}

QSize RegionTabStrip::sizeHint() const
{
    const QWidget *row = m_scroll->widget();
    return QSize((row ? row->sizeHint().width() : 0) + 6, 30);
}

void RegionTabStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = CurrentTheme::instance().isDark();
    p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15), 0.5));
    p.setBrush(glass(15, 10));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 15, 15);
}

// ---- RegionTab ----

RegionTab::RegionTab(const QString &regionCode, bool selected, bool removable, std::function<void()> onTap,
                     std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), m_code(regionCode), m_selected(selected), m_removable(removable), m_onTap(std::move(onTap)),
      m_onRemove(std::move(onRemove))
{
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(24);
    setAccessibleName(regionLabel(regionCode));
    setFixedWidth(sizeHint().width());
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::enable(this, {.radius = 12, .inside = true});
}

void RegionTab::keyPressEvent(QKeyEvent *event)
{
    // Enter or Space selects; Delete or Backspace removes (through the confirmation).
    std::function<void()> action;
    if (activates(event))
        action = m_onTap;
    else if (m_removable && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace))
        action = m_onRemove;
    if (!action)
        return QWidget::keyPressEvent(event);
    action();
}

QSize RegionTab::sizeHint() const
{
    const QFont f = pieces::font(12, m_selected ? QFont::Medium : QFont::Normal);
    const double text = std::ceil(QFontMetricsF(f).horizontalAdvance(regionLabel(m_code)));
    return QSize(int(text) + 20 + (m_removable ? 16 : 0), 24);
}

QRect RegionTab::closeRect() const
{
    if (!m_removable)
        return QRect();
    const int x = layoutDirection() == Qt::RightToLeft ? 6 : width() - 6 - 14;
    return QRect(x, (height() - 14) / 2, 14, 14);
}

void RegionTab::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void RegionTab::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_closeHovered = false;
    update();
    QWidget::leaveEvent(event);
}

void RegionTab::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = closeRect().contains(event->position().toPoint());
    if (over != m_closeHovered) {
        m_closeHovered = over;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void RegionTab::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The close icon removes (through the confirmation) and does not select.
    std::function<void()> action = closeRect().contains(event->position().toPoint()) ? m_onRemove : m_onTap;
    if (action)
        action();
}

void RegionTab::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    if (m_selected)
        fill = glass(30, 20);
    else if (m_hovered)
        fill = glass(10, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const QFont f = pieces::font(12, m_selected ? QFont::Medium : QFont::Normal);
    p.setFont(f);
    p.setPen(m_selected ? c.textPrimary : c.textSecondary);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF text = QRectF(rect()).adjusted(10, 0, -10, 0);
    if (m_removable)
        text = rtl ? text.adjusted(16, 0, 0, 0) : text.adjusted(0, 0, -16, 0);
    p.drawText(text, Qt::AlignCenter, regionLabel(m_code));
    if (m_removable)
        paintKitIcon(p, KitIcon::close, QRectF(closeRect()).adjusted(1, 1, -1, -1), m_closeHovered ? c.red : c.textMuted);
}
