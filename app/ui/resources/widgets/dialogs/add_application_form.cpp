/*
 * Holds the state of the add-application form and keeps its widgets in step with it. build() makes
 * the widgets once; changes of category, store, app or countries are stored in the fields first,
 * and refresh() then writes that state into the widgets. syncMetadata() looks the picked app up
 * country by country in a detached task, and a generation number tells it when its answers are no
 * longer wanted. Adding packs the state into a result and closes the dialog with it.
 */
#include "resources/widgets/dialogs/add_application_form.h"

#include "data/application_categories.h"
#include "resources/widgets/dialogs/app_picker_dialog.h"
#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "data/store_listing.h"
#include "resources/widgets/dialogs/form_pieces.h"
#include "resources/widgets/dialogs/platform_store_label.h"
#include "resources/widgets/dialogs/tick_list.h"
#include "resources/widgets/dialogs/wrap_layout.h"
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QVBoxLayout>


namespace {

// A rounded section of the form.
QFrame *section(QWidget *parent, QVBoxLayout **layout)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("formSection"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // The body scrolls: a section keeps the height its content asks for.
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The selector names this frame, so the background and the rounded corners do not spread to
    // the widgets placed inside it.
    frame->setStyleSheet(QStringLiteral("QFrame#formSection { background: %1; border-radius: 12px; }")
                             .arg(dialog_look::stripe().name(QColor::HexArgb)));
    *layout = new QVBoxLayout(frame);
    (*layout)->setContentsMargins(14, 12, 14, 12);
    (*layout)->setSpacing(8);
    return frame;
}

// The small remove mark of the picked app.
class RemoveMark : public QWidget {
public:
    RemoveMark(std::function<void()> onPressed, QWidget *parent) : QWidget(parent), m_onPressed(std::move(onPressed))
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setToolTip(translate(QStringLiteral("remove")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dialog_look::stripe());
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        QPen pen(dialog_look::textSecondary(), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QPointF c = QRectF(rect()).center();
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Runs a copy, so the callable stays alive even if the action destroys this widget and its
        // member.
        auto action = m_onPressed;
        action();
    }

private:
    std::function<void()> m_onPressed;
};

} // namespace

const QList<std::pair<std::int64_t, std::int64_t>> &AddApplicationForm::gradientPairs()
{
    // addProject() draws an index from 0 to 9 for this table. With fewer than ten pairs at() would
    // go out of range, and pairs after the tenth would not be drawn unless that bound is raised
    // too.
    static const QList<std::pair<std::int64_t, std::int64_t>> pairs = {
        {0xFF007AFF, 0xFF5856D6}, {0xFF5856D6, 0xFFAF52DE}, {0xFFAF52DE, 0xFFFF2D55}, {0xFFFF2D55, 0xFFFF9500},
        {0xFFFF9500, 0xFFFFCC00}, {0xFF28CD41, 0xFF00C7BE}, {0xFF00C7BE, 0xFF007AFF}, {0xFFFF6482, 0xFFFF2D55},
        {0xFF5856D6, 0xFF007AFF}, {0xFF28CD41, 0xFF007AFF},
    };
    return pairs;
}

// The list starts with "us", and the locale's country follows if it is known and different.
// Withdrawn region codes are first replaced by their successors: "DD" becomes "DE", then "de",
// which gives us and de when countryCodes() has it. An empty, unknown or "us" locale gives us
// alone.
QStringList AddApplicationForm::defaultCountries(const QString &localeCountry)
{
    static const QHash<QString, QString> legacy = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    QString code = localeCountry.toUpper();
    code = legacy.value(code, code).toLower();
    QStringList countries{QStringLiteral("us")};
    if (!code.isEmpty() && code != QLatin1String("us") && countryCodes().contains(code)) {
        countries.append(code);
    }
    return countries;
}

// An unknown category falls back to myApps. The category and countries are set before build(),
// which reads them for the dropdown and the tile; refresh() comes last because it writes to the
// widgets build() has made.
AddApplicationForm::AddApplicationForm(AddApplicationDialog *dialog, double sidebarWidth, QString category)
    : QWidget(dialog->card()), m_dialog(dialog), m_sidebarWidth(sidebarWidth),
      m_category(applicationCategories().contains(category) ? category : QStringLiteral("myApps"))
{
    setObjectName(QStringLiteral("AddApplicationForm"));
    const auto localeCountry = DialogServices::current().localeCountry;
    m_countries = defaultCountries(localeCountry ? localeCountry() : QString());
    build();
    refresh();
}

AddApplicationForm::~AddApplicationForm() = default;

// The coroutines ask this after a wait, next to a weak pointer to the form, because the dialog can
// be closed while the form object still exists.
bool AddApplicationForm::isOpen() const { return m_dialog && m_dialog->isOpen(); }

bool AddApplicationForm::isMyAppsOrClients() const
{
    return m_category == QLatin1String("myApps") || m_category == QLatin1String("clients");
}

// A picked app is kept when the category changes to research, so m_selectedApp alone does not tell
// whether the form is about an app.
bool AddApplicationForm::hasApp() const { return m_category != QLatin1String("research") && m_selectedApp; }

// At least one country is needed in every category. Research also needs a name, where one made of
// spaces counts as missing; the other categories need a picked app instead.
bool AddApplicationForm::canAdd() const
{
    if (m_countries.isEmpty()) {
        return false;
    }
    if (m_category == QLatin1String("research")) {
        return m_name && !m_name->text().trimmed().isEmpty();
    }
    return m_selectedApp.has_value();
}

void AddApplicationForm::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    // Header.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = dialog_look::label(QString(), 18, QFont::Bold, &dialog_look::textPrimary, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_description = dialog_look::label(QString(), 12, QFont::Normal, &dialog_look::textSecondary, this);
    m_description->setWordWrap(true);
    // Room for two lines and 2 px more: a line spacing of 15 gives a limit of 32.
    m_description->setMaximumHeight(QFontMetrics(m_description->font()).lineSpacing() * 2 + 2);
    titles->addWidget(m_title);
    titles->addWidget(m_description);
    header->addLayout(titles, 1);
    QVBoxLayout *column = form_pieces::addHeaderAndBody(m_dialog, this, outer, header);
    QWidget *body = column->parentWidget();

    // Each section() call points this at the layout of the new card, so a card has to be filled
    // before the next section is made.
    QVBoxLayout *l = nullptr;
    // Category.
    QFrame *categoryCard = section(body, &l);
    l->addWidget(dialog_look::label(translate(QStringLiteral("dialog_category")), 12, QFont::DemiBold,
                                    &dialog_look::textSecondary, categoryCard));
    QList<GlassOption> categories;
    for (const QString &category : applicationCategories()) {
        categories.append({category, translate(categoryLabelKey(category))});
    }
    m_categories = new LiquidGlassDropdown(translate(categoryLabelKey(m_category)), categories, m_category,
                                           [this](const QVariant &category) { selectCategory(category.toString()); },
                                           categoryCard);
    m_categories->setObjectName(QStringLiteral("category"));
    l->addWidget(m_categories, 0, Qt::AlignLeading);
    column->addWidget(categoryCard);

    // Store.
    QFrame *storeCard = section(body, &l);
    auto *storeTitle = new QHBoxLayout;
    storeTitle->setSpacing(6);
    m_storeIcon = new PlatformIcon(m_platform, 14, QColor(), false, storeCard);
    m_storeIcon->setObjectName(QStringLiteral("storeIcon"));
    storeTitle->addWidget(m_storeIcon);
    storeTitle->addWidget(dialog_look::label(translate(QStringLiteral("dialog_store")), 12, QFont::DemiBold,
                                             &dialog_look::textSecondary, storeCard));
    storeTitle->addStretch(1);
    l->addLayout(storeTitle);
    QList<GlassOption> stores;
    for (StorePlatform platform : StorePlatform::values()) {
        stores.append({platform.value(), translate(platform == StorePlatform::android
                                                       ? QStringLiteral("store_google_play")
                                                       : QStringLiteral("store_app_store"))});
    }
    m_stores = new LiquidGlassPillSelector(
        stores, m_platform.value(),
        [this](const QVariant &platform) { changePlatform(StorePlatform::fromValue(platform.toString())); }, storeCard);
    m_stores->setObjectName(QStringLiteral("store"));
    // Names go by index, which relies on the tabs standing in the order of
    // StorePlatform::values(), the order in which the options were added above.
    for (int i = 0; i < m_stores->tabs().size(); ++i) {
        m_stores->tabs().at(i)->setObjectName(QStringLiteral("store_") + StorePlatform::values().at(i).value());
    }
    l->addWidget(m_stores, 0, Qt::AlignLeading);
    column->addWidget(storeCard);

    // Research name.
    m_researchCard = section(body, &l);
    l->addWidget(dialog_look::label(translate(QStringLiteral("dialog_project_name")), 12, QFont::DemiBold,
                                    &dialog_look::textSecondary, m_researchCard));
    LiquidGlassTextField::Config nameConfig;
    nameConfig.hintText = translate(QStringLiteral("dialog_project_name_hint"));
    // The add button depends on the name, so each edit has to run refresh() for the button to gain
    // or lose its action.
    nameConfig.onChanged = [this](const QString &) { refresh(); };
    // Enter adds the project as the add button does (nothing while a name is missing).
    nameConfig.onSubmitted = [this](const QString &) { addProject(); };
    m_name = new LiquidGlassTextField(nameConfig, m_researchCard);
    m_name->setObjectName(QStringLiteral("projectName"));
    l->addWidget(m_name);
    column->addWidget(m_researchCard);

    // Store app.
    m_appCard = section(body, &l);
    auto *appTitle = new QHBoxLayout;
    appTitle->addWidget(dialog_look::label(translate(QStringLiteral("dialog_select_app")), 12, QFont::DemiBold,
                                           &dialog_look::textSecondary, m_appCard),
                        1);
    auto *pick = new LiquidGlassPillButton(
        translate(QStringLiteral("dialog_add")), [this] { spawnDetached(pickApp()); }, dialog_look::accent(), false,
        m_appCard);
    pick->setObjectName(QStringLiteral("pickApp"));
    pick->setIcon(KitIcon::plus);
    appTitle->addWidget(pick);
    l->addLayout(appTitle);
    m_appBox = new QWidget(m_appCard);
    auto *appRow = new QHBoxLayout(m_appBox);
    appRow->setContentsMargins(0, 4, 0, 0);
    appRow->setSpacing(10);
    auto *icon = new AppIcon(QString(), 40, m_appBox);
    // refresh() looks this icon up by its object name and relies on finding it, so the name must
    // be the same in both places.
    icon->setObjectName(QStringLiteral("appIcon"));
    appRow->addWidget(icon);
    auto *appTexts = new QVBoxLayout;
    appTexts->setSpacing(2);
    m_appName = dialog_look::label(QString(), 14, QFont::DemiBold, &dialog_look::textPrimary, m_appBox);
    m_appName->setObjectName(QStringLiteral("appName"));
    m_appDeveloper = dialog_look::label(QString(), 11, QFont::Normal, &dialog_look::textSecondary, m_appBox);
    appTexts->addWidget(m_appName);
    appTexts->addWidget(m_appDeveloper);
    appRow->addLayout(appTexts, 1);
    m_versionChip = dialog_look::label(QString(), 11, QFont::DemiBold, &dialog_look::accent, m_appBox);
    m_versionChip->setObjectName(QStringLiteral("versionChip"));
    appRow->addWidget(m_versionChip);
    m_appSpinner = new Spinner(16, 2, m_appBox);
    m_appSpinner->setColor(dialog_look::accent());
    appRow->addWidget(m_appSpinner);
    // Removal goes through setSelectedApp(), so a running lookup is cancelled and the fetched
    // metadata and version go with the app.
    m_removeApp = new RemoveMark([this] { setSelectedApp(std::nullopt); }, m_appBox);
    m_removeApp->setObjectName(QStringLiteral("removeApp"));
    appRow->addWidget(m_removeApp);
    l->addWidget(m_appBox);
    column->addWidget(m_appCard);

    // Countries.
    QFrame *countriesCard = section(body, &l);
    auto *countriesTitle = new QHBoxLayout;
    countriesTitle->addWidget(dialog_look::label(translate(QStringLiteral("dialog_countries_title")), 12,
                                                 QFont::DemiBold, &dialog_look::textSecondary, countriesCard),
                              1);
    auto *edit = new LiquidGlassPillButton(
        translate(QStringLiteral("dialog_countries_edit")), [this] { spawnDetached(pickCountries()); },
        dialog_look::accent(), false, countriesCard);
    edit->setObjectName(QStringLiteral("editCountries"));
    edit->setIcon(KitIcon::pencil);
    countriesTitle->addWidget(edit);
    l->addLayout(countriesTitle);
    m_countryChips = new QWidget(countriesCard);
    new WrapLayout(m_countryChips);
    l->addWidget(m_countryChips);
    m_checkingRow = new QWidget(countriesCard);
    auto *checkingLayout = new QHBoxLayout(m_checkingRow);
    checkingLayout->setContentsMargins(0, 0, 0, 0);
    auto *checkingSpinner = new Spinner(12, 1.5, m_checkingRow);
    checkingSpinner->setColor(dialog_look::accent());
    checkingLayout->addWidget(checkingSpinner);
    m_checking = dialog_look::label(QString(), 11, QFont::Normal, &dialog_look::textSecondary, m_checkingRow);
    m_checking->setObjectName(QStringLiteral("checking"));
    checkingLayout->addWidget(m_checking, 1);
    l->addWidget(m_checkingRow);
    m_unavailableNote = dialog_look::label(QString(), 11, QFont::Normal, &dialog_look::textMuted, countriesCard);
    m_unavailableNote->setObjectName(QStringLiteral("unavailable"));
    m_unavailableNote->setWordWrap(true);
    l->addWidget(m_unavailableNote);
    column->addWidget(countriesCard);

    // The store metadata and texts per country, editable.
    m_tile = new VersionTile(tileConfig(), body);
    m_tile->setObjectName(QStringLiteral("versionTile"));
    m_tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addWidget(m_tile);
    column->addStretch(1);

    // Footer.
    m_willCreate = dialog_look::label(QString(), 12, QFont::Normal, &dialog_look::textSecondary, this);
    m_willCreate->setObjectName(QStringLiteral("willCreate"));
    // The footer call sets m_add through its pointer argument, so the button can be given its
    // label only afterwards.
    outer->addLayout(m_dialog->makeActionFooter(this, QStringLiteral("add"), &m_add, {m_willCreate}));
    m_add->setLabel(translate(QStringLiteral("add_application")));
}

// m_syncDone counts finished lookups, so the one under way is one higher: with 1 of 3 finished the
// text gets 2 and 3. After the last lookup the sum would be 4, and the minimum holds it at 3.
QString AddApplicationForm::checkingText() const
{
    return translate(QStringLiteral("dialog_countries_checking"))
        .replace(QStringLiteral("{current}"), QString::number(std::min(m_syncDone + 1, m_syncTotal)))
        .replace(QStringLiteral("{total}"), QString::number(m_syncTotal));
}

QString AddApplicationForm::unavailableText() const
{
    QStringList names;
    for (const QString &code : m_unavailable) {
        names << countryFlag(code) + QLatin1Char(' ') + countryDisplayName(code);
    }
    return translate(m_platform == StorePlatform::android ? QStringLiteral("dialog_countries_unavailable_android")
                                                          : QStringLiteral("dialog_countries_unavailable_ios"))
        .replace(QStringLiteral("{countries}"), names.join(QStringLiteral(", ")));
}

// Needs the widgets from build() and is called after the fields have changed. It rewrites all
// parts that depend on the state, so a caller need not know which ones its change touches, and
// then tells listeners through changed().
void AddApplicationForm::refresh()
{
    const bool research = m_category == QLatin1String("research");
    m_title->setText(translate(research ? QStringLiteral("dialog_add_new_research")
                                        : QStringLiteral("dialog_add_new_application")));
    m_description->setText(translate(categoryLabelKey(m_category) + QStringLiteral("_desc")));
    m_categories->setLabel(translate(categoryLabelKey(m_category)));
    m_categories->setValue(m_category);
    m_storeIcon->setPlatform(m_platform);
    m_stores->setSelected(m_platform.value());
    m_researchCard->setVisible(research);
    m_appCard->setVisible(!research);
    m_appBox->setVisible(m_selectedApp.has_value());
    if (m_selectedApp) {
        auto *icon = m_appBox->findChild<AppIcon *>(QStringLiteral("appIcon"));
        icon->setIconUrl(m_selectedApp->iconUrl);
        icon->setPlatform(m_selectedApp->platform);
        m_appName->setText(m_selectedApp->trackName);
        m_appDeveloper->setText(m_selectedApp->artistName + QStringLiteral(" · ") +
                                PlatformStoreLabel::storeName(m_selectedApp->platform));
        // True until a first country has delivered metadata: the spinner then takes the place of
        // the remove mark. The mark returns with the first metadata, even if more countries are
        // still being looked up, or when the run ends without any.
        const bool waiting = m_syncing && m_regionMetadata.empty();
        m_appSpinner->setVisible(waiting);
        m_removeApp->setVisible(!waiting);
    }
    const QString version = m_appVersion.value_or(QString());
    m_versionChip->setVisible(m_selectedApp && !version.isEmpty());
    m_versionChip->setText(QStringLiteral("v") + version);

    // Country chips.
    QLayout *chips = m_countryChips->layout();
    // takeAt() gives the item to the caller and does not delete its widget, so both are deleted
    // here. The loop ends when the empty layout returns null.
    while (QLayoutItem *item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &code : m_countries) {
        auto *chip = new QuickChip(countryFlag(code) + QLatin1Char(' ') + countryShortName(code), m_countryChips);
        chip->setObjectName(QStringLiteral("country_") + code);
        chip->setOnPressed([this] { spawnDetached(pickCountries()); });
        chips->addWidget(chip);
    }
    m_checkingRow->setVisible(hasApp() && m_syncing);
    m_checking->setText(checkingText());
    m_unavailableNote->setVisible(hasApp() && !m_unavailable.isEmpty());
    m_unavailableNote->setText(unavailableText());

    // The version tile, once the picked app has store metadata.
    const bool showTile = !research && m_selectedApp && !m_regionMetadata.empty();
    // A hidden tile keeps its earlier configuration; it gets the current one before it is shown
    // again.
    if (showTile) {
        m_tile->setConfig(tileConfig());
    }
    m_tile->setVisible(showTile);

    m_willCreate->setVisible(hasApp() && m_appVersion.has_value());
    m_willCreate->setText(translate(QStringLiteral("dialog_will_create_version")) + QStringLiteral(" ") + version);
    // The button gets an empty function while something is missing. addProject() still checks for
    // itself, because Enter in the name field reaches it without going through this button.
    m_add->setOnPressed(canAdd() ? std::function<void()>([this] { addProject(); }) : std::function<void()>());
    m_add->setIcon(KitIcon::plus);
    emit changed();
}

VersionTile::Config AddApplicationForm::tileConfig()
{
    VersionTile::Config config;
    config.versionString = m_appVersion.value_or(QStringLiteral("1.0.0"));
    // The first entry of an empty object has no value to read, hence the test. With several
    // countries the developer comes from whichever entry stands first in the object.
    if (!m_regionMetadata.empty()) {
        config.appDeveloper = StoreListing::fromMap(m_regionMetadata.begin().value()).developer();
    }
    config.regions = m_regions;
    // The tile follows the order of the chosen countries but lists only those with metadata: for
    // us, de, fr with metadata for us and fr, the order is us, fr.
    for (const QString &code : m_countries) {
        if (m_regionMetadata.contains(code.toStdString())) {
            config.regionOrder.append(code);
        }
    }
    config.showAsoFields = isMyAppsOrClients();
    config.initiallyExpanded = true;
    config.isLoading = m_syncing;
    config.platform = m_platform;
    // Typing is recorded in the shared texts without a repaint, so the field being typed in stays
    // as it is, and the tile shows it again after a change of tab or a fold.
    if (isMyAppsOrClients()) {
        config.onAsoFieldChanged = [this](const QString &region, const QString &key, const QString &text) {
            setAsoField(region, key, text);
        };
        config.onCopyFrom = [this](const QString &from, const QString &to) { copyDataFrom(from, to); };
    }
    config.onDescriptionChanged = [this](const QString &region, const QString &text) { setDescription(region, text); };
    config.onAddRegion = [this] { spawnDetached(pickCountries()); };
    config.onRemoveRegion = [this](const QString &region) { removeRegion(region); };
    return config;
}

// A lookup that is already waiting is not interrupted. Raising the generation makes its coroutine
// return when it resumes, before it stores its answer. Clearing m_syncing at once lets a new run
// start while the old one is still waiting.
void AddApplicationForm::cancelSync()
{
    ++m_syncGeneration;
    m_syncing = false;
    m_unavailable.clear();
}

// Nothing fetched or typed is dropped, so an app and its texts survive a visit to another
// category. The sync call then fetches countries that still lack metadata; it returns at once for
// research, without an app or while another run is active.
void AddApplicationForm::selectCategory(const QString &category)
{
    if (!applicationCategories().contains(category)) {
        return;
    }
    m_category = category;
    refresh();
    spawnDetached(syncMetadata());
}

// The picked app belongs to the store it was found in, so a change of store drops it together with
// its metadata, texts and version. Choosing the current store again returns early and keeps them.
void AddApplicationForm::changePlatform(StorePlatform platform)
{
    if (platform == m_platform) {
        return;
    }
    m_platform = platform;
    m_selectedApp.reset();
    cancelSync();
    m_regionMetadata = Json::object();
    m_regionAsoFields = Json::object();
    m_appVersion.reset();
    refresh();
}

void AddApplicationForm::setSelectedApp(std::optional<AppSearchResult> app)
{
    m_selectedApp = std::move(app);
    // Has to come before the new sync: syncMetadata() returns at once while m_syncing is set, so
    // without this an app picked during a run would get no lookup of its own.
    cancelSync();
    m_regionMetadata = Json::object();
    m_appVersion.reset();
    refresh();
    if (m_selectedApp) {
        spawnDetached(syncMetadata());
    }
}

void AddApplicationForm::setCountries(const QStringList &countries)
{
    m_countries = countries;
    // A country chosen again is no longer reported as unavailable. If no run is active, the sync
    // below asks for it anew, since each run starts with an empty set of tried codes; an active
    // run picks up added countries by itself.
    for (const QString &code : countries) {
        m_unavailable.removeAll(code);
    }
    refresh();
    spawnDetached(syncMetadata());
}

QCoro::Task<void> AddApplicationForm::pickApp()
{
    QPointer<AddApplicationForm> self(this);
    // The picker searches in one country only: the first chosen one, or us when the list is empty.
    const QString country = m_countries.isEmpty() ? QStringLiteral("us") : m_countries.first();
    auto picking = AppPickerDialog::show(this, country, m_platform, m_sidebarWidth);
    const std::optional<AppSearchResult> hit = co_await std::move(picking);
    // The form may be destroyed while the picker is open, so the weak pointer is tested before
    // anything else and used instead of the members.
    if (!self || !self->isOpen() || !hit) {
        co_return;
    }
    self->setSelectedApp(*hit);
}

QCoro::Task<void> AddApplicationForm::pickCountries()
{
    QPointer<AddApplicationForm> self(this);
    auto picking = CountryPickerDialog::show(this, m_countries);
    const std::optional<QStringList> chosen = co_await std::move(picking);
    // Only a missing result leaves the countries as they are. An empty list counts as a choice: it
    // would be applied, and canAdd() would then be false.
    if (!self || !self->isOpen() || !chosen) {
        co_return;
    }
    self->setCountries(*chosen);
}

// Gives the chosen countries that have no metadata and were not asked in this run: with us, de, fr
// chosen, metadata for us and de tried, only fr is left. Without the tried set, a country that
// yields no metadata would stay pending and the loop would not end.
QStringList AddApplicationForm::pendingCodes(const QSet<QString> &tried) const
{
    QStringList pending;
    for (const QString &code : m_countries) {
        if (!tried.contains(code) && !m_regionMetadata.contains(code.toStdString())) {
            pending.append(code);
        }
    }
    return pending;
}

// Asks for one country at a time and computes the pending list anew after each answer, so
// countries added meanwhile join the same run. Only one current run exists, guarded by m_syncing.
// No lookup is made when each chosen country already has metadata.
QCoro::Task<void> AddApplicationForm::syncMetadata()
{
    if (!m_selectedApp || m_category == QLatin1String("research") || m_syncing) {
        co_return;
    }
    // Copied before the first wait, so the whole run asks for the same app in the same store. The
    // generation is compared after each lookup to see whether the run still counts.
    const StorePlatform platform = m_platform;
    const int generation = m_syncGeneration;
    const QString storeId = m_selectedApp->trackId;
    QSet<QString> tried;
    QStringList pending = pendingCodes(tried);
    if (pending.isEmpty()) {
        co_return;
    }
    m_syncing = true;
    m_syncDone = 0;
    refresh();
    QPointer<AddApplicationForm> self(this);
    // Ends the run unless it was cancelled or the dialog closed meanwhile.
    const auto finish = [self, generation] {
        if (self && self->isOpen() && self->m_syncGeneration == generation) {
            self->m_syncing = false;
            self->refresh();
        }
    };
    try {
        while (!pending.isEmpty()) {
            // A switch to research does not raise the generation, so it is noticed here. Leaving
            // by break still reaches finish(), which clears m_syncing for a later run.
            if (m_category == QLatin1String("research") || !m_selectedApp) {
                break;
            }
            // Counted again on each pass because the countries can change during the run: 2
            // finished and 3 pending give a total of 5.
            m_syncTotal = m_syncDone + int(pending.size());
            refresh();
            const QString code = pending.first();
            tried.insert(code);
            RegionLookup lookup = RegionLookup::unknown();
            try {
                auto looking = DialogServices::current().lookupRegion(storeId, code, platform);
                lookup = co_await std::move(looking);
            } catch (...) {
                // A lookup that fails in any way leaves the country without metadata.
                lookup = RegionLookup::unknown();
            }
            // Must stay the first step after the wait. If the form is gone, no member may be
            // touched, and after a cancel the answer belongs to an app or store that is no longer
            // selected.
            if (!self || !self->isOpen() || self->m_syncGeneration != generation) {
                co_return;
            }
            // Failed lookups count as well, so the progress text moves on although the country got
            // no metadata.
            ++m_syncDone;
            if (lookup.availability == RegionAvailability::unavailable) {
                // The last country is kept even if the app is unavailable there, so this step
                // cannot empty the list. removeOne() is false for a country taken off during the
                // lookup, which is then not reported as unavailable.
                if (m_category != QLatin1String("research") && m_selectedApp && m_countries.size() > 1 &&
                    m_countries.removeOne(code) && !m_unavailable.contains(code)) {
                    m_unavailable.append(code);
                }
            } else if (lookup.metadata) {
                // Replaces the whole entry of this country. The version is then read from the
                // first entry of the object, which need not be the country that has just answered.
                m_regionMetadata[code.toStdString()] = *lookup.metadata;
                // A store without a version text for the app ("varies with device") gives none.
                m_appVersion = StoreListing::fromMap(m_regionMetadata.begin().value()).version();
                if (m_appVersion && m_appVersion->trimmed().isEmpty()) {
                    m_appVersion.reset();
                }
            }
            refresh();
            pending = pendingCodes(tried);
        }
    } catch (...) {
        // Anything else that goes wrong still ends the run, so the form does not stay busy, and
        // is then reported as the failure it is.
        finish();
        throw;
    }
    finish();
}

void AddApplicationForm::setAsoField(const QString &region, const QString &key, const QString &text)
{
    if (!isMyAppsOrClients()) {
        return;
    }
    // The subscripts create a missing region or key, so nothing has to be prepared before the
    // first edit.
    m_regionAsoFields[region.toStdString()][key.toStdString()] = toJson(text);
}

void AddApplicationForm::setDescription(const QString &region, const QString &text)
{
    // A reference into the metadata, so the assignment at the end replaces the stored entry with
    // what the listing gives back, including the new description.
    Json &entry = m_regionMetadata[region.toStdString()];
    StoreListing listing = StoreListing::fromMap(entry);
    listing.setDescription(text);
    entry = listing.toMap();
}

void AddApplicationForm::copyDataFrom(const QString &source, const QString &target)
{
    if (!isMyAppsOrClients()) {
        return;
    }
    version_tile::copyRegionTexts(m_regionAsoFields, m_regionMetadata, source, target, false);
    // Unlike typing, a copy changes texts the tile has not been given yet, so the tile needs a new
    // configuration.
    refresh();
}

void AddApplicationForm::removeRegion(const QString &region)
{
    // The last country cannot be removed here. The metadata of a removed one stays stored, so
    // adding it again needs no new lookup.
    if (m_countries.size() > 1) {
        m_countries.removeOne(region);
        refresh();
    }
}

AddApplicationResult AddApplicationForm::result(std::optional<std::pair<std::int64_t, std::int64_t>> gradient) const
{
    AddApplicationResult r;
    const bool research = m_category == QLatin1String("research");
    r.category = m_category;
    r.isResearch = research;
    r.countries = m_countries;
    r.regionMetadata = m_regionMetadata;
    r.regionAsoFields = m_regionAsoFields;
    r.appVersion = m_appVersion;
    r.platform = m_platform;
    // The category decides before the app does: a research project takes its name from the text
    // field and leaves the app's own fields at their defaults, even if an app is still picked from
    // before.
    if (research) {
        r.name = m_name->text().trimmed();
        if (gradient) {
            r.gradientStart = gradient->first;
            r.gradientEnd = gradient->second;
        }
    } else if (m_selectedApp) {
        r.appId = m_selectedApp->trackId;
        r.name = m_selectedApp->trackName;
        r.bundleId = m_selectedApp->bundleId;
        r.iconUrl = m_selectedApp->iconUrl;
        r.developer = m_selectedApp->artistName;
    }
    return r;
}

void AddApplicationForm::addProject()
{
    if (!canAdd()) {
        return;
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> gradient;
    if (m_category == QLatin1String("research")) {
        gradient = gradientPairs().at(int(QRandomGenerator::global()->bounded(10)));
    }
    // The result is passed by value, so it does not depend on the form, which may go away with the
    // dialog.
    m_dialog->closeWith(QVariant::fromValue(result(gradient)));
}
