/*
 * Collects one version of an application, with store metadata per country, and closes the dialog
 * with it. The texts live in JSON maps keyed by country; typed text and store answers both go into
 * them, and typed text wins. refresh() updates the tabs, the hint and the submit button, while
 * rebuildRegion() updates the card of the current region, so a change that touches both calls
 * both. Lookups run as coroutines that can outlast the form, hence the check of a guarded pointer
 * after their waits. In manual mode the user types version, name and date; otherwise the version
 * text comes from the store or an earlier version.
 */
#include "resources/widgets/dialogs/add_version_form.h"

#include "data/aso_field_spec.h"
#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "data/store_listing.h"
#include "data/store_listing_text.h"
#include "resources/widgets/dialogs/form_pieces.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/dialogs/wrap_layout.h"
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "utils/detached.h"
#include "utils/timestamp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QVBoxLayout>

using Field = StoreListing::Field;

namespace {

QString keyOf(Field field) { return QString::fromLatin1(StoreListing::key(field)); }

StoreListing listingOf(const Json &map) { return StoreListing::fromMap(map); }

// Returns a reference, either into the given map or to a shared empty object for an unknown
// region, so the map must outlive its use. Unlike the [] operator, the lookup adds no entry.
const Json &entryOf(const Json &maps, const QString &region)
{
    static const Json empty = Json::object();
    auto it = maps.find(region.toStdString());
    return it == maps.end() ? empty : *it;
}

// Counts one running lookup for as long as it lives (while its form does).
class LookupScope {
public:
    LookupScope(QPointer<AddVersionForm> form, std::function<void()> end) : m_form(form), m_end(std::move(end)) {}
    // The end callback uses the form through a raw pointer, so it runs only while the guarded
    // pointer still finds the form.
    ~LookupScope()
    {
        if (m_form) {
            m_end();
        }
    }

private:
    QPointer<AddVersionForm> m_form;
    std::function<void()> m_end;
};

} // namespace

// The list is built once, on first use. The store's version number is not among these keys, so it
// is dropped when a region is repacked for the result.
const QList<const char *> &AddVersionForm::storedKeys()
{
    static const QList<const char *> keys = [] {
        QList<const char *> list;
        for (const Field field : {Field::name, Field::description, Field::developer, Field::primaryGenre,
                                  Field::contentRating, Field::rating, Field::ratingCount, Field::price, Field::storeUrl,
                                  Field::iconUrl, Field::genres, Field::releaseDate})
            list.append(StoreListing::key(field));
        return list;
    }();
    return keys;
}

// Brings a region to exactly the stored keys, whatever it held before. A missing or null text
// becomes an empty string, and a missing number, price or genre list becomes null. Metadata that
// is not an object gives the same set of keys with these defaults.
Json AddVersionForm::repack(const Json &metadata)
{
    static const QSet<QString> texts = {keyOf(Field::name),          keyOf(Field::description), keyOf(Field::developer),
                                        keyOf(Field::primaryGenre),  keyOf(Field::contentRating), keyOf(Field::storeUrl),
                                        keyOf(Field::iconUrl),       keyOf(Field::releaseDate)};
    Json out = Json::object();
    for (const char *key : storedKeys()) {
        const bool isText = texts.contains(QString::fromLatin1(key));
        auto it = metadata.is_object() ? metadata.find(key) : metadata.end();
        const bool present = metadata.is_object() && it != metadata.end() && !it->is_null();
        if (isText) {
            // A text key that holds another type is stored as its JSON text, so a content rating
            // of 12 becomes "12".
            out[key] = present ? (it->is_string() ? *it : Json(it->dump())) : Json("");
        } else {
            out[key] = present ? *it : Json(nullptr);
        }
    }
    return out;
}

QString AddVersionForm::formatReleaseDate(const QString &text) { return store_listing_text::releaseDateText(text); }

AddVersionForm::AddVersionForm(AddVersionDialog *dialog, Application application,
                               std::optional<AppVersion> latestVersion, bool manual,
                               std::optional<AppVersion> editedVersion)
    : QWidget(dialog->card()), m_dialog(dialog), m_application(std::move(application)),
      m_latest(std::move(latestVersion)), m_edited(std::move(editedVersion)), m_manual(manual)
{
    setObjectName(QStringLiteral("AddVersionForm"));
    m_regions = m_application.countries();
    // With no countries this is an empty string, which rebuildRegion() takes as the sign to hide
    // the card.
    m_current = m_regions.value(0);
    // An edited version takes precedence over the latest one. The arguments have been moved into
    // the members by now, so the members are read here.
    const std::optional<AppVersion> &prefill = m_edited ? m_edited : m_latest;
    if (prefill) {
        m_developer = prefill->appDeveloper();
        m_primaryGenre = prefill->appPrimaryGenre();
        // Only objects are taken over, because the maps are later indexed by country code, which
        // fails on other JSON types.
        if (prefill->regionMetadata().is_object()) {
            m_regionMetadata = prefill->regionMetadata();
        }
        if (prefill->regionAsoFields().is_object()) {
            m_regionAsoFields = prefill->regionAsoFields();
        }
    }
    if (m_manual) {
        m_name = m_application.appName();
        // Name and date are single values for the form, so they come from the first region in the
        // map's order. Only an edited version supplies them here; with just a latest version the
        // date stays empty, and canAdd() stays false until it is typed or looked up.
        if (m_edited && m_edited->regionMetadata().is_object() && !m_edited->regionMetadata().empty()) {
            const StoreListing first = listingOf(m_edited->regionMetadata().begin().value());
            if (const auto name = first.name(); name && !name->isEmpty()) {
                m_name = *name;
            }
            if (const auto date = first.releaseDate(); date && !date->isEmpty()) {
                m_releaseDate = *date;
            }
        }
    }
    // The version field is created here, so its text can be set only afterwards.
    build();
    if (prefill) {
        m_version->editor()->setText(prefill->versionString());
    }
    refresh();
    // An edited version keeps its recorded data, and an application without a store id has nothing
    // to look up. The queued call starts the lookup from the event loop, after this constructor
    // and its caller have finished their work, and the pointer covers a form deleted before then.
    if (!m_edited && !m_application.appId().isEmpty()) {
        QPointer<AddVersionForm> self(this);
        QMetaObject::invokeMethod(
            this, [self] {
                if (self) {
                    spawnDetached(self->syncFromItunes());
                }
            },
            Qt::QueuedConnection);
    }
}

bool AddVersionForm::isOpen() const { return m_dialog && m_dialog->isOpen(); }

bool AddVersionForm::isMyAppsOrClients() const
{
    return m_application.category() == QLatin1String("myApps") || m_application.category() == QLatin1String("clients");
}

// The field does not exist before build() has made it, and until then the text counts as empty.
QString AddVersionForm::versionText() const { return m_version ? m_version->text() : QString(); }

// Decides whether the submit button gets an action, and submit() asks again. Text of spaces alone
// counts as empty. The manual checks must match the hints in refresh(), or the button would be off
// without a reason shown.
bool AddVersionForm::canAdd() const
{
    if (m_manual) {
        return !versionText().trimmed().isEmpty() && !m_name.trimmed().isEmpty() && !m_releaseDate.trimmed().isEmpty();
    }
    return !versionText().trimmed().isEmpty();
}

// Creates the controls once; their contents come later from refresh() and rebuildRegion(). The
// final rebuildRegion() already fills the card, while the tabs, the footer texts and the button
// wait for the constructor's refresh().
void AddVersionForm::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    if (!m_application.iconUrl().isEmpty()) {
        auto *icon = new AppIcon(m_application.iconUrl(), 32, this);
        icon->setPlatform(m_application.platform());
        header->addWidget(icon);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    const QString titleKey = m_edited ? QStringLiteral("dialog_edit_version")
                                      : m_manual ? QStringLiteral("dialog_new_version_manual")
                                                 : QStringLiteral("dialog_new_version");
    auto *title = dialog_look::label(translate(titleKey), 17, QFont::Bold, &dialog_look::textPrimary, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(title);
    titles->addWidget(dialog_look::label(m_application.appName(), 12, QFont::Normal, &dialog_look::textMuted, this));
    header->addLayout(titles, 1);
    // The helper returns the column's layout, and the widget that owns it becomes the parent of
    // the controls below.
    QVBoxLayout *column = form_pieces::addHeaderAndBody(m_dialog, this, outer, header);
    QWidget *body = column->parentWidget();

    auto *versionBox = new QWidget(body);
    auto *versionLayout = new QVBoxLayout(versionBox);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->addWidget(dialog_look::label(translate(QStringLiteral("field_version")), 12, QFont::DemiBold,
                                                &dialog_look::textSecondary, versionBox));
    LiquidGlassTextField::Config versionConfig;
    versionConfig.hintText = translate(QStringLiteral("hint_version_example"));
    versionConfig.onChanged = [this](const QString &) { refresh(); };
    m_version = new LiquidGlassTextField(versionConfig, versionBox);
    m_version->setObjectName(QStringLiteral("version"));
    versionLayout->addWidget(m_version);
    // In automatic mode the field is hidden but still holds the version text, which lookups write
    // and versionText() reads. The user then sees it in the footer label.
    versionBox->setVisible(m_manual);
    column->addWidget(versionBox);

    m_tabBar = new RegionTabBar(body);
    column->addWidget(m_tabBar);

    m_regionCard = new QFrame(body);
    m_regionCard->setObjectName(QStringLiteral("regionCard"));
    m_regionCard->setAttribute(Qt::WA_StyledBackground, true);
    // The body scrolls: the card keeps the height its fields ask for.
    m_regionCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_regionCard->setStyleSheet(QStringLiteral("QFrame#regionCard { background: %1; border-radius: 12px; }")
                                    .arg(dialog_look::stripe().name(QColor::HexArgb)));
    auto *regionLayout = new QVBoxLayout(m_regionCard);
    regionLayout->setContentsMargins(14, 12, 14, 12);
    m_card = new RegionCard(m_regionCard);
    regionLayout->addWidget(m_card);
    column->addWidget(m_regionCard);
    column->addStretch(1);

    m_missingHint = dialog_look::label(QString(), 12, QFont::Normal, &dialog_look::textSecondary, this);
    m_missingHint->setObjectName(QStringLiteral("missingHint"));
    m_versionLabel = dialog_look::label(QString(), 12, QFont::DemiBold, &dialog_look::textSecondary, this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    // Room for a usual version text, so that the footer never squeezes it to its first letter.
    m_versionLabel->setMinimumWidth(m_versionLabel->fontMetrics().horizontalAdvance(QStringLiteral("v12.4.1")) + 4);
    // The footer helper fills in the submit button through the pointer, so refresh() must not run
    // before this point.
    outer->addLayout(m_dialog->makeActionFooter(this, QStringLiteral("submit"), &m_submit, {m_missingHint, m_versionLabel}));
    rebuildRegion();
}

// Can be called after any change of state, as it derives the tabs, the hint and the button afresh
// from the members. It leaves the region card alone, so typing can call it on each change.
void AddVersionForm::refresh()
{
    // The region tabs, with the plus button, the busy spinner and the copy-from drop-down.
    RegionTabBar::Config bar;
    bar.codes = m_regions;
    bar.selected = m_current;
    // With one region left the tab cannot be removed, so removal through the tabs does not empty
    // the list.
    bar.removable = m_regions.size() >= 2;
    bar.loading = isSyncing();
    bar.onSelect = [this](const QString &region) { selectRegion(region); };
    bar.onRemove = [this](const QString &region) { spawnDetached(removeRegion(region)); };
    bar.onAdd = [this] { spawnDetached(addRegions()); };
    // Copying between regions is offered just for the categories whose field texts result() keeps.
    if (isMyAppsOrClients()) {
        bar.onCopyFrom = [this](const QString &from) { copyAsoFrom(from, m_current); };
    }
    m_tabBar->setConfig(std::move(bar));
    m_tabBar->setVisible(!m_regions.isEmpty());

    const QString version = versionText().trimmed();
    m_versionLabel->setVisible(!version.isEmpty());
    m_versionLabel->setText(QStringLiteral("v") + version);
    // The manual form says why its button is still off: the first of the version, the name and
    // the release date that is missing (a release date shown from the previous version counts
    // only once typed for this one).
    QString missing;
    if (m_manual && !isSyncing() && !m_submitting) {
        if (version.isEmpty())
            missing = QStringLiteral("settings_add_version_needs_version");
        else if (m_name.trimmed().isEmpty())
            missing = QStringLiteral("settings_add_version_needs_name");
        else if (m_releaseDate.trimmed().isEmpty())
            missing = QStringLiteral("settings_add_version_needs_date");
    }
    m_missingHint->setVisible(!missing.isEmpty());
    m_missingHint->setText(missing.isEmpty() ? QString() : translate(missing));
    if (isSyncing() || m_submitting) {
        m_submit->setLabel(translate(QStringLiteral("loading")));
        m_submit->setLoading(true);
        // The action is taken away while a lookup or a submit runs, so a press cannot close the
        // dialog with half-filled regions.
        m_submit->setOnPressed({});
    } else {
        m_submit->setLoading(false);
        m_submit->setLabel(translate(m_edited ? QStringLiteral("save") : QStringLiteral("settings_add_version")));
        // An empty function stands for a button that is off, and canAdd() is asked on each
        // refresh.
        m_submit->setOnPressed(canAdd() ? std::function<void()>([this] { spawnDetached(submit()); })
                                        : std::function<void()>());
        m_submit->setIcon(m_edited ? KitIcon::check : KitIcon::plus);
    }
    emit changed();
}

void AddVersionForm::rebuildRegion()
{
    m_regionCard->setVisible(!m_current.isEmpty());
    if (m_current.isEmpty()) {
        return;
    }
    // The tile's region card: a field being typed in keeps its focus and cursor when a store
    // answer lands or a lookup ends.
    RegionCard::Config card;
    card.regions = m_regionData;
    card.region = m_current;
    // In manual mode name and release date are editable fields, so their plain items are switched
    // off; in automatic mode it is the other way round.
    card.rules = {.nameItem = !m_manual, .releasedItem = !m_manual};
    card.nameAndDateFields = m_manual;
    // The callbacks ignore the region they are given and write to the current one. This holds
    // because the card is configured for the current region, so a change of region must be
    // followed by rebuildRegion().
    card.onNameChanged = [this](const QString &, const QString &text) { setName(text); };
    card.onReleaseDateChanged = [this](const QString &, const QString &text) { setReleaseDate(text); };
    card.tellsMissingMetadata = true;
    card.loading = isSyncing();
    if (m_manual) {
        card.onDescriptionChanged = [this](const QString &, const QString &text) { setDescription(text); };
        card.descriptionAlways = true;
    }
    card.showAsoFields = isMyAppsOrClients();
    card.platform = m_application.platform();
    card.onAsoFieldChanged = [this](const QString &, const QString &key, const QString &text) { setAsoField(key, text); };
    m_card->setConfig(std::move(card));
}

void AddVersionForm::setVersionText(const QString &text)
{
    m_version->editor()->setText(text);
    refresh();
}

void AddVersionForm::selectRegion(const QString &region)
{
    m_current = region;
    refresh();
    rebuildRegion();
}

// Takes the picker's answer as the whole new list, in its order. The first added country becomes
// current: with "us" held and an answer of "us", "de", "fr", the added ones are "de" and "fr", and
// "de" is shown. Without additions the current region stays if it is still listed.
void AddVersionForm::setRegions(const QStringList &answer)
{
    QStringList added;
    for (const QString &code : answer) {
        if (!m_regions.contains(code)) {
            added.append(code);
        }
    }
    m_regions = answer;
    if (!added.isEmpty()) {
        m_current = added.first();
    } else if (!m_regions.contains(m_current)) {
        // The picker dropped the current region: show the first remaining one.
        m_current = m_regions.value(0);
    }
    refresh();
    rebuildRegion();
    // The new tabs exist only after refresh() has passed the list to the bar, so scrolling comes
    // last.
    if (!added.isEmpty()) {
        m_tabBar->scrollToEnd();
    }
    // Only the added countries are looked up; those already listed keep their data or their
    // running lookup.
    if (!added.isEmpty() && !m_application.appId().isEmpty()) {
        spawnDetached(syncNewCountries(added));
    }
}

QCoro::Task<void> AddVersionForm::addRegions()
{
    QPointer<AddVersionForm> self(this);
    auto picking = CountryPickerDialog::show(this, m_regions);
    const std::optional<QStringList> answer = co_await std::move(picking);
    // The form may be gone or the dialog closed while the picker was open, so this is checked
    // before any member is touched. No answer leaves the regions as they are.
    if (!self || !self->isOpen() || !answer) {
        co_return;
    }
    self->setRegions(*answer);
}

QCoro::Task<void> AddVersionForm::removeRegion(QString region)
{
    QPointer<AddVersionForm> self(this);
    auto asking = confirmRegionRemoval(this, region);
    const bool confirmed = co_await std::move(asking);
    if (!self || !self->isOpen() || !confirmed) {
        co_return;
    }
    self->removeRegionConfirmed(region);
}

// Does nothing when the region is no longer listed, which can happen while the confirmation is
// open. If the shown region goes, the first remaining one takes its place, and an empty list gives
// an empty code that hides the card.
void AddVersionForm::removeRegionConfirmed(const QString &region)
{
    if (!m_regions.removeOne(region)) {
        return;
    }
    if (m_current == region) {
        m_current = m_regions.value(0);
    }
    refresh();
    rebuildRegion();
}

// The text is kept twice: in the current region's listing, which goes into the result, and in the
// form-wide name that canAdd() checks. The refresh updates the button and the hint without
// rebuilding the card.
void AddVersionForm::setName(const QString &text)
{
    setTyped(Field::name, text);
    m_name = text;
    refresh();
}

void AddVersionForm::setReleaseDate(const QString &text)
{
    setTyped(Field::releaseDate, text);
    m_releaseDate = text;
    refresh();
}

// The description plays no part in canAdd(), so no refresh is needed.
void AddVersionForm::setDescription(const QString &text)
{
    setTyped(Field::description, text);
}

// Writes one field into the current region, creating its entry if there is none. It also records
// the field as typed, which is what lets storeListing() keep the text when a store answer arrives
// later. Typed text that skips this method would be overwritten.
void AddVersionForm::setTyped(StoreListing::Field field, const QString &text)
{
    Json &entry = m_regionMetadata[m_current.toStdString()];
    StoreListing listing = listingOf(entry);
    listing.setText(field, text);
    entry = listing.toMap();
    m_typed[m_current].insert(keyOf(field));
}

void AddVersionForm::storeListing(const QString &country, Json listing)
{
    // A store answer takes the region's place, less what the user typed into it meanwhile: a
    // name, date or description typed while the lookup ran is not lost to the answer.
    const std::string key = country.toStdString();
    if (m_regionMetadata.contains(key) && m_regionMetadata[key].is_object()) {
        const Json &held = m_regionMetadata[key];
        for (const QString &typed : m_typed.value(country)) {
            // Reading a missing key through a const JSON reference is not allowed, so its presence
            // is checked first.
            if (held.contains(typed.toStdString()))
                listing[typed.toStdString()] = held[typed.toStdString()];
        }
    }
    m_regionMetadata[key] = std::move(listing);
}

// Neither the button nor the tabs depend on these texts, so nothing is refreshed while typing.
void AddVersionForm::setAsoField(const QString &key, const QString &text)
{
    m_regionAsoFields[m_current.toStdString()][key.toStdString()] = toJson(text);
}

void AddVersionForm::copyAsoFrom(const QString &source, const QString &target)
{
    version_tile::copyRegionTexts(m_regionAsoFields, m_regionMetadata, source, target, true);
    refresh();
    rebuildRegion();
}

// Lists the regions whose store version differs from the form's version text, whether lower or
// higher. With a text of "2.0" and a store version of "1.9", the entry is the region's label
// followed by " (1.9)". A region without a store version is passed over, as is metadata that went
// through repack(), since that drops the version.
QStringList AddVersionForm::outdatedRegions() const
{
    QStringList outdated;
    const QString version = versionText().trimmed();
    for (const QString &region : m_regions) {
        const QString store = listingOf(entryOf(m_regionMetadata, region)).textOrEmpty(Field::version);
        if (!store.isEmpty() && store != version) {
            outdated << regionLabel(region) + QStringLiteral(" (") + store + QLatin1Char(')');
        }
    }
    return outdated;
}

AddVersionResult AddVersionForm::result() const
{
    AddVersionResult r;
    if (m_edited) {
        r.id = m_edited->id();
    }
    r.versionString = versionText().trimmed();
    r.appDeveloper = m_developer;
    r.appPrimaryGenre = m_primaryGenre;
    r.regionMetadata = Json::object();
    for (auto it = m_regionMetadata.begin(); it != m_regionMetadata.end(); ++it) {
        // Repacking leaves each region with the same set of keys, whether it came from a store,
        // from typing or from an earlier version.
        r.regionMetadata[it.key()] = repack(it.value());
    }
    r.regionAsoFields = isMyAppsOrClients() ? m_regionAsoFields : Json::object();
    r.countries = m_regions;
    r.source = m_manual ? QStringLiteral("manual") : QStringLiteral("automatic");
    return r;
}

// Checks the version, then closes the dialog with the result. The flag is set before the refresh
// so that the button shows loading and a second call returns at once. Each refusal has to clear
// the flag and refresh again, or the button would stay in its loading state.
QCoro::Task<void> AddVersionForm::submit()
{
    if (!canAdd() || m_submitting) {
        co_return;
    }
    m_submitting = true;
    refresh();
    const QString version = versionText().trimmed();
    DialogServices &services = DialogServices::current();
    // An edit that keeps its version text would find its own record as a duplicate, so the check
    // is skipped for it.
    const bool unchangedEdit = m_edited && versionText() == m_edited->versionString();
    if (!unchangedEdit && services.versionExists && services.versionExists(m_application.id(), version)) {
        m_submitting = false;
        refresh();
        services.toast(this, translate(QStringLiteral("toast_version_exists")).replace(QStringLiteral("{version}"), version),
                       true);
        co_return;
    }
    // A manual version may differ from what the stores list, so only automatic mode insists that
    // they agree.
    if (!m_manual) {
        const QStringList outdated = outdatedRegions();
        if (!outdated.isEmpty()) {
            m_submitting = false;
            refresh();
            services.toast(this,
                           translate(QStringLiteral("toast_version_mismatch_regions"))
                               .replace(QStringLiteral("{regions}"), outdated.join(QStringLiteral(", "))),
                           true);
            co_return;
        }
    }
    m_dialog->closeWith(QVariant::fromValue(result()));
}

// A count is kept because the first lookup and those for added countries can overlap; a plain flag
// would be cleared by whichever ended first.
void AddVersionForm::beginLookup()
{
    ++m_runningLookups;
    refresh();
}

void AddVersionForm::endLookup()
{
    m_runningLookups = std::max(0, m_runningLookups - 1);
    // After the dialog has closed only the count is updated. While it is open the card is rebuilt
    // too, since it shows the loading state as well.
    if (isOpen()) {
        refresh();
        rebuildRegion();
    }
}

// Looks up the regions one after another and stores each answer, then updates the application's
// name and icon and reports regions with another version. The first region also supplies the
// form-wide values: version text, developer, genre and release date.
QCoro::Task<void> AddVersionForm::syncFromItunes()
{
    if (m_application.appId().isEmpty()) {
        co_return;
    }
    QPointer<AddVersionForm> self(this);
    beginLookup();
    // The scope ends the lookup on each way out, including the early returns and an exception. It
    // must follow beginLookup(), so that each end matches a begin.
    LookupScope scope(self, [this] { endLookup(); });
    // The regions as they stand now; a region removed meanwhile is skipped, and one added
    // meanwhile is looked up by its own lookup.
    const QStringList regions = m_regions;
    for (const QString &country : regions) {
        if (!m_regions.contains(country)) {
            continue;
        }
        auto fetching = DialogServices::current().fetchFullMetadata(m_application.appId(), m_application.platform(),
                                                                    country);
        std::optional<Json> answer = co_await std::move(fetching);
        // Members may be used again only after this check, because the form can be deleted during
        // the wait.
        if (!self || !self->isOpen()) {
            co_return;
        }
        // A country without a usable answer keeps what it held, and the loop goes on with the next
        // one.
        if (!answer || !answer->is_object()) {
            continue;
        }
        storeListing(country, *answer);
        // The first region is determined anew for each answer, as the list can change during the
        // waits.
        if (country == m_regions.value(0)) {
            const StoreListing listing = listingOf(*answer);
            if (const auto version = listing.version(); version && !version->isEmpty()) {
                m_version->editor()->setText(*version);
            }
            m_developer = listing.developer();
            m_primaryGenre = listing.primaryGenre();
            // storeListing() protects a typed date only in the region's map; this check does the
            // same for the form-wide date.
            const bool dateTyped = m_typed.value(country).contains(keyOf(Field::releaseDate));
            if (const auto date = listing.releaseDate(); date && !date->isEmpty() && !dateTyped) {
                m_releaseDate = *date;
            }
        }
        refresh();
        // The card shows one region, so an answer for another one needs no rebuild.
        if (country == m_current) {
            rebuildRegion();
        }
    }
    const QString first = m_regions.value(0);
    if (!first.isEmpty() && m_regionMetadata.contains(first.toStdString())) {
        // Reads the first region as stored rather than the last answer, so a name typed there
        // counts here too.
        const StoreListing metadata = listingOf(m_regionMetadata[first.toStdString()]);
        const QString name = metadata.textOrEmpty(Field::name);
        const QString icon = metadata.textOrEmpty(Field::iconUrl);
        if (!name.isEmpty()) {
            Application::Changes changes;
            changes.appName = name;
            // An empty icon address is left out of the changes instead of being written over the
            // present icon.
            if (!icon.isEmpty()) {
                changes.iconUrl = icon;
            }
            DialogServices &services = DialogServices::current();
            // The local list is updated before the wait for the backend, so the new name does not
            // depend on that call's success.
            if (services.updateLocalApplication) {
                services.updateLocalApplication(m_application.copyWith(changes));
            }
            if (services.updateApplicationMetadata) {
                try {
                    auto updating = services.updateApplicationMetadata(
                        m_application.id(), name, icon.isEmpty() ? std::nullopt : std::optional<QString>(icon));
                    co_await std::move(updating);
                } catch (...) {
                    // The local list already has the new name; the backend catches up later.
                }
            }
            // The check stands after the try block because the form can go away whether the update
            // succeeded or threw.
            if (!self || !self->isOpen()) {
                co_return;
            }
        }
    }
    checkOutdatedRegions();
}

// Only informs the user: it emits the signal, and shows the alert if that service is set. The
// refusal itself is in submit(), which builds the same list again.
void AddVersionForm::checkOutdatedRegions()
{
    const QString version = versionText().trimmed();
    if (version.isEmpty() || !isOpen()) {
        return;
    }
    const QStringList outdated = outdatedRegions();
    if (outdated.isEmpty()) {
        return;
    }
    const QString message = translate(QStringLiteral("dialog_outdated_regions_message"))
                                .replace(QStringLiteral("{version}"), version)
                                .replace(QStringLiteral("{regions}"), outdated.join(QStringLiteral(", ")));
    emit outdatedRegionsFound(message);
    if (DialogServices::current().alert) {
        DialogServices::current().alert(this, translate(QStringLiteral("dialog_outdated_regions_title")), message);
    }
}

// Looks up countries added through the picker. An answer is stored in full if its version equals
// the form's, or if either version is empty. Otherwise the country gets at most a release date,
// and one message at the end tells of the mismatch.
QCoro::Task<void> AddVersionForm::syncNewCountries(QStringList countries)
{
    QPointer<AddVersionForm> self(this);
    beginLookup();
    LookupScope scope(self, [this] { endLookup(); });
    // The text is read once, so all answers of this run are compared with the same version even if
    // the field changes meanwhile.
    const QString version = versionText().trimmed();
    std::optional<QString> mismatchVersion;
    for (const QString &country : countries) {
        auto fetching = DialogServices::current().fetchFullMetadata(m_application.appId(), m_application.platform(),
                                                                    country);
        std::optional<Json> answer = co_await std::move(fetching);
        if (!self || !self->isOpen()) {
            co_return;
        }
        if (!answer || !answer->is_object()) {
            continue;
        }
        // Each answer is compared with the version text on its own: a store rolling a version out
        // country by country can list different versions in different countries.
        const QString store = listingOf(*answer).textOrEmpty(Field::version);
        if (!version.isEmpty() && !store.isEmpty() && store != version) {
            // Only the first differing version is kept for the message: if one country answers
            // "1.9" and the next "1.8", the message names "1.9".
            if (!mismatchVersion) {
                mismatchVersion = store;
            }
            std::optional<Json> date;
            // Takes the release date of the first region in the map's order that has one, which
            // need not be the first tab.
            for (auto it = m_regionMetadata.begin(); it != m_regionMetadata.end(); ++it) {
                const StoreListing listing = listingOf(it.value());
                if (listing.contains(Field::releaseDate)) {
                    date = listing.value(Field::releaseDate);
                    break;
                }
            }
            if (date) {
                // The stub carries no store version, so outdatedRegions() does not report this
                // country and submit() is not held up by it. With a form version of "2.0" and an
                // answer of "1.9", the country receives the borrowed date and none of the answer's
                // texts.
                StoreListing stub;
                stub.set(Field::releaseDate, *date);
                storeListing(country, stub.toMap());
            }
        } else {
            storeListing(country, *answer);
        }
        refresh();
        if (country == m_current) {
            rebuildRegion();
        }
    }
    if (mismatchVersion && self && self->isOpen()) {
        DialogServices::current().toast(this,
                                        translate(QStringLiteral("toast_version_mismatch"))
                                            .replace(QStringLiteral("{itunes}"), *mismatchVersion)
                                            .replace(QStringLiteral("{current}"), version),
                                        true);
    }
}
