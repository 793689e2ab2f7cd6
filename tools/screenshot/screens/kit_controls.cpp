// The kit's controls: glass controls and settings rows, the themed menus, the confirmation
// dialog, the keyword filter and relevance popups and the country-and-more pill.

#include "screen_registry.h"

#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/shared/country_and_more_pill.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/menus/keyword_context_menu.h"
#include "resources/widgets/shared/popups/keyword_filter_popup.h"
#include "resources/widgets/shared/popups/relevance_cell.h"
#include "resources/widgets/shared/popups/relevance_slider_popup.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/shared/settings/help_link.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/settings/settings_row.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Shows the kit's controls on sample pages and opens their menus and popups over them. Most
// screens work in two steps: build sets the permissions in KitEnvironment and fills the window
// with a DetailMock, and settle then opens a menu, panel or dialog on top of it. Where settle
// needs a widget that build created, the pointer travels in a dynamic property of the window.
// Texts come from sample(), which tries the screen's language, then English, and finally returns
// the key itself. KitEnvironment is global, so its settings remain in force for later screens.
QString sample(const ScreenContext &ctx, const QString &key)
{
    static const QHash<QString, QHash<QString, QString>> samples = {
        {QStringLiteral("en"),
         {{"save", "Save changes"},
          {"saving", "Saving"},
          {"day", "Day"},
          {"week", "Week"},
          {"month", "Month"},
          {"sort", "Sort by rank"},
          {"sort_name", "Sort by name"},
          {"sort_change", "Sort by change"},
          {"title", "App title"},
          {"subtitle_long", "Habit tracker, daily planner and focus timer with widgets for every"},
          {"notes", "Release notes"},
          {"notes_text", "Widgets on the lock screen.\nFaster sync across devices.\nFixes for reminders that came twice."},
          {"section", "Refresh Schedule"},
          {"auto", "Automatic refresh"},
          {"auto_sub", "Every day at 09:00, for every tracked country"},
          {"workers", "Parallel checks"},
          {"team", "Manage team members and their roles in this workspace"},
          {"long", "Keyword rankings of Tallyfox Keyword Tracker and Store Optimisation Assistant for Teams"},
          {"confirm_title", "Remove 12 keywords?"},
          {"confirm_message", "The keywords, their ranks and their history are removed from every country. This cannot be undone."},
          {"confirm", "Remove"},
          {"sidebar", "Sidebar"}}},
        {QStringLiteral("ar"),
         {{"save", "حفظ التغييرات"},
          {"saving", "جارٍ الحفظ"},
          {"day", "يوم"},
          {"week", "أسبوع"},
          {"month", "شهر"},
          {"sort", "ترتيب حسب المرتبة"},
          {"sort_name", "ترتيب حسب الاسم"},
          {"sort_change", "ترتيب حسب التغيّر"},
          {"title", "عنوان التطبيق"},
          {"subtitle_long", "متتبع العادات ومخطط يومي ومؤقت تركيز مع أدوات لكل شاشة قفل"},
          {"notes", "ملاحظات الإصدار"},
          {"notes_text", "أدوات على شاشة القفل.\nمزامنة أسرع بين الأجهزة.\nإصلاح التذكيرات التي تصل مرتين."},
          {"section", "جدول التحديث"},
          {"auto", "التحديث التلقائي"},
          {"auto_sub", "كل يوم في 09:00 لكل دولة متتبَّعة"},
          {"workers", "الفحوص المتوازية"},
          {"team", "إدارة أعضاء الفريق وأدوارهم في مساحة العمل هذه"},
          {"long", "ترتيب الكلمات المفتاحية لتطبيق تالي فوكس لتتبع الكلمات وتحسين المتجر للفرق"},
          {"confirm_title", "إزالة 12 كلمة مفتاحية؟"},
          {"confirm_message", "تُزال الكلمات وترتيبها وسجلها من كل الدول. لا يمكن التراجع عن ذلك."},
          {"confirm", "إزالة"},
          {"sidebar", "الشريط الجانبي"}}},
    };
    const auto lang = samples.constFind(ctx.language);
    // One branch is a stored table and the other a temporary, so the conditional yields a value of
    // its own, and binding it to a const reference keeps it alive to the end of the function. An
    // unknown language therefore works on the English table.
    const auto &table = lang != samples.constEnd() ? *lang : samples.value(QStringLiteral("en"));
    return table.value(key, samples.value(QStringLiteral("en")).value(key, key));
}

// Zero margins let the content reach the edges of the picture. The layout makes the content a
// child of the window, which then owns it. A widget holds one layout at a time, so this is called
// once for each window.
void fill(ScreenContext &ctx, QWidget *content)
{
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// Each call replaces all three functions, so a screen that calls it without an argument also
// undoes the busy state the more menu screen leaves behind. It is called before the widgets are
// built, so they find the permissions in place from the start.
void everythingAllowed(bool busy = false)
{
    KitEnvironment &env = KitEnvironment::current();
    env.canEdit = [] { return true; };
    env.canDelete = [] { return true; };
    env.refreshBusy = [busy] { return busy; };
}

// Brings the list to exactly 200 codes. A shorter one is padded with its first code, so 180 codes
// would be followed by 20 repeats, and a longer one is cut. The list must not be empty, since
// first() needs an element.
QStringList manyCountries()
{
    QStringList codes = countryCodes();
    while (codes.size() < 200)
        codes << codes.first();
    return codes.mid(0, 200);
}

// The page is returned without a parent, and the caller hands it to fill(), which gives it one.
// Both the glass and the focus screen use it, so a change to the rows shows in two pictures.
QWidget *glassPage(const ScreenContext &ctx)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(32, 24, 32, 24);
    col->setSpacing(14);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(12);
    row1->addWidget(new LiquidGlassPillButton(sample(ctx, "save"), [] {}, c.accent));
    row1->addWidget(new LiquidGlassPillButton(sample(ctx, "saving"), {}, c.accent, true));
    // The options are keyed by 1, 7 and 28, and the 7 after the list selects the middle one, the
    // week.
    row1->addWidget(new LiquidGlassPillSelector({{1, sample(ctx, "day")}, {7, sample(ctx, "week")}, {28, sample(ctx, "month")}}, 7, {}));
    row1->addWidget(new LiquidGlassDropdown(sample(ctx, "sort"), {{0, sample(ctx, "sort")}, {1, sample(ctx, "sort_name")}}, 0, {}));
    row1->addStretch();
    row1->addWidget(new LiquidGlassToggle(true, {}));
    row1->addWidget(new LiquidGlassToggle(false, {}));
    col->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(12);
    // The three bars show different states: empty, loading, and expanded with typed text. The last
    // has stretch 1 and takes the width the other two leave.
    row2->addWidget(new LiquidGlassSearchBar({}));
    row2->addWidget(new LiquidGlassSearchBar({.isLoading = true}));
    auto *typed = new LiquidGlassSearchBar({.expand = true});
    typed->editor()->setText("habit tracker");
    row2->addWidget(typed, 1);
    col->addLayout(row2);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->addWidget(new LiquidGlassTextField({.hintText = sample(ctx, "title"), .maxLength = 30}));
    // The English text has 67 characters against a limit of 30, so this field shows what happens
    // when the initial text is already too long. The field above it is empty and shows its hint.
    left->addWidget(new LiquidGlassTextField({.initialText = sample(ctx, "subtitle_long"), .maxLength = 30}));
    left->addStretch();
    fields->addLayout(left, 1);
    auto *notes = new LiquidGlassTextField({.hintText = sample(ctx, "notes"), .initialText = sample(ctx, "notes_text"),
                                            .maxLength = 4000, .maxLines = 4});
    // Aligning to the top keeps the field at its own height; without it the layout would stretch
    // it to the height of the row.
    fields->addWidget(notes, 1, Qt::AlignTop);
    col->addLayout(fields);
    col->addWidget(new SettingsSectionTitle(sample(ctx, "section")));
    // The rows cover three forms: a toggle with a subtitle, a dropdown without one, and a row with
    // its own click function and a chevron.
    auto *group = new SettingsGroup({new SettingsRow(sample(ctx, "auto"), new LiquidGlassToggle(true, {}), {}, sample(ctx, "auto_sub")),
                                     new SettingsRow(sample(ctx, "workers"), new LiquidGlassDropdown("4", {{4, "4"}}, 4, {})),
                                     new SettingsRow(sample(ctx, "team"), new LinkIcon(KitIcon::chevronRight), [] {})});
    col->addWidget(group);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new HelpLink);
    bottom->addSpacing(24);
    auto *cut = new EllipsisText(sample(ctx, "long"));
    // The sample sentence is much wider than 260 pixels, so the label has to cut it with an
    // ellipsis.
    cut->setMaximumWidth(260);
    bottom->addWidget(cut);
    bottom->addStretch();
    col->addLayout(bottom);
    col->addStretch();
    return page;
}

// A header strip with the pill at its end and a column of relevance cells below, as the detail
// page shows them.
class DetailMock : public QWidget {
public:
    DetailMock(const ScreenContext &ctx, CountryAndMorePill::Config config)
    {
        auto *col = new QVBoxLayout(this);
        // The left margin of 240 clears the 220 wide strip that paintEvent fills in a
        // left-to-right layout and leaves a gap of 20.
        col->setContentsMargins(240, 20, 24, 20);
        auto *header = new QHBoxLayout;
        // Stretch 1 gives the title all spare width, which pushes the pill to the end of the
        // header.
        header->addWidget(new EllipsisText(sample(ctx, "long")), 1);
        pill = new CountryAndMorePill(std::move(config));
        header->addWidget(pill);
        col->addLayout(header);
        col->addSpacing(12);
        // 39 and 40, and likewise 69 and 70, stand next to each other so that a change of colour
        // between neighbouring values can be seen, while 0 and 100 are the ends. The relevance
        // screen picks its cell by index, so inserting a value here changes which cell gets the
        // slider.
        for (int v : {0, 12, 39, 40, 69, 70, 100}) {
            auto *cell = new RelevanceCell(v, relevanceBandColor(v), [](int) {});
            cell->setFixedSize(110, 28);
            col->addWidget(cell, 0, Qt::AlignLeading);
            cells << cell;
        }
        col->addStretch();
    }
    // These pointers are for access only. The pill and the cells become children of this widget
    // through the layout, and are deleted with it.
    CountryAndMorePill *pill;
    QList<RelevanceCell *> cells;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The strip follows the layout direction: in a window 900 wide it covers x from 0 to 219,
        // or from 680 to 899 when reading from right to left.
        const QRect sidebar = layoutDirection() == Qt::RightToLeft ? QRect(width() - 220, 0, 220, height()) : QRect(0, 0, 220, height());
        p.fillRect(sidebar, CurrentTheme::instance().colors().surfaceVariant);
    }
};

CountryAndMorePill::Config fullPill(bool activeFilter, std::optional<QString> country)
{
    CountryAndMorePill::Config config;
    config.selectedCountry = country;
    config.countries = manyCountries();
    config.onCountryChanged = [](const std::optional<QString> &) {};
    // The loop runs over pointers to members, which must all have the same type. A handler that
    // takes an argument does not fit in and is set on its own, as onCountryChanged,
    // onFilterChanged and onPeriodChanged are.
    for (auto member : {&CountryAndMorePill::Config::onRefresh, &CountryAndMorePill::Config::onDiscover,
                        &CountryAndMorePill::Config::onAdvancedDiscover, &CountryAndMorePill::Config::onAddKeywords,
                        &CountryAndMorePill::Config::onTransferKeywords, &CountryAndMorePill::Config::onImportCsv,
                        &CountryAndMorePill::Config::onExportCsv, &CountryAndMorePill::Config::onExportHistory,
                        &CountryAndMorePill::Config::onMoveApplication, &CountryAndMorePill::Config::onDeleteApplication,
                        &CountryAndMorePill::Config::onSelectKeywords})
        config.*member = [] {};
    // Without this block the filter state keeps its default. With it, the popularity range is 20
    // to 85 and at least 3 competitors are asked for, which are the values the filter popup screen
    // opens with.
    if (activeFilter) {
        FilterState::Fields f;
        f.popularity = FilterRange(20, 85);
        f.minCompetitors = 3;
        config.filterState = FilterState(f);
    }
    config.onFilterChanged = [](const FilterState &) {};
    config.period = QString("7d");
    config.onPeriodChanged = [](const QString &) {};
    return config;
}

// The returned mock already belongs to the window through fill(), so callers use it only to reach
// the pill or the cells.
DetailMock *detail(ScreenContext &ctx, bool activeFilter = false, std::optional<QString> country = QString("de"))
{
    auto *mock = new DetailMock(ctx, fullPill(activeFilter, country));
    fill(ctx, mock);
    return mock;
}

ScreenRegistrar glass({"kit_glass", "glass controls, text fields with limits, settings rows, help link", QSize(900, 640),
                       [](ScreenContext &ctx) { fill(ctx, glassPage(ctx)); }, {}});

ScreenRegistrar focus({"kit_focus", "the glass controls with the keyboard focus on the first pill button", QSize(900, 640),
                       [](ScreenContext &ctx) { fill(ctx, glassPage(ctx)); },
                       [](ScreenContext &ctx) {
                           // A widget gets the keyboard focus only while its window is the active
                           // one, so this comes before setFocus.
                           QApplication::setActiveWindow(ctx.window);
                           // A key first: the ring shows for focus that comes from the keyboard.
                           QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
                           QCoreApplication::sendEvent(ctx.window, &key);
                           if (auto *button = ctx.window->findChild<LiquidGlassPillButton *>())
                               button->setFocus(Qt::TabFocusReason);
                       }});

ScreenRegistrar keywordMenu({"kit_menu_keyword", "the keyword context menu of one row, every entry", QSize(900, 520),
                             [](ScreenContext &ctx) {
                                 everythingAllowed();
                                 detail(ctx);
                             },
                             [](ScreenContext &ctx) {
                                 KeywordContextMenuRequest r;
                                 r.multiRegion = true;
                                 r.region = QString("de");
                                 // In the 900 wide window this is x = 780, so the menu opens close
                                 // to the right edge.
                                 r.position = QPoint(ctx.window->width() - 120, 140);
                                 r.canRemove = true;
                                 r.showStats = true;
                                 // The menu call is a task that goes on while the menu is open.
                                 // Detaching it lets settle return with the menu still showing.
                                 spawnDetached(showKeywordContextMenu(ctx.window, r));
                             }});

ScreenRegistrar moreMenu({"kit_menu_more", "the pill's more menu while a refresh runs", QSize(900, 640),
                          [](ScreenContext &ctx) {
                              everythingAllowed(true);
                              auto *mock = detail(ctx);
                              // Build and settle are separate functions that share only the
                              // context, so the pill is left on the window as a property. It is
                              // stored as a QObject pointer, a type QVariant handles by itself,
                              // and cast back in settle.
                              ctx.window->setProperty("pill", QVariant::fromValue<QObject *>(mock->pill));
                          },
                          [](ScreenContext &ctx) {
                              auto *pill = qobject_cast<CountryAndMorePill *>(ctx.window->property("pill").value<QObject *>());
                              // Only the release is sent, with no press before it, so this depends
                              // on the button acting on release. The buttons argument is NoButton
                              // because no button is held down any more once the release arrives.
                              QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), pill->moreButton()->mapToGlobal(QPointF(5, 5)),
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                              QCoreApplication::sendEvent(pill->moreButton(), &press);
                          }});

ScreenRegistrar countryMenu({"kit_menu_country", "the pill's country menu with 200 regions", QSize(900, 640),
                             [](ScreenContext &ctx) {
                                 everythingAllowed();
                                 // Passing nullopt means no single country is selected, unlike the
                                 // other detail screens, which use de.
                                 auto *mock = detail(ctx, false, std::nullopt);
                                 ctx.window->setProperty("pill", QVariant::fromValue<QObject *>(mock->pill));
                             },
                             [](ScreenContext &ctx) {
                                 auto *pill = qobject_cast<CountryAndMorePill *>(ctx.window->property("pill").value<QObject *>());
                                 QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), pill->countryButton()->mapToGlobal(QPointF(5, 5)),
                                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                                 QCoreApplication::sendEvent(pill->countryButton(), &press);
                             }});

ScreenRegistrar filterPopup({"kit_filter_popup", "the keyword filter panel under the pill, filter active", QSize(900, 640),
                             [](ScreenContext &ctx) {
                                 everythingAllowed();
                                 auto *mock = detail(ctx, true);
                                 ctx.window->setProperty("pill", QVariant::fromValue<QObject *>(mock->pill));
                             },
                             [](ScreenContext &ctx) {
                                 auto *pill = qobject_cast<CountryAndMorePill *>(ctx.window->property("pill").value<QObject *>());
                                 // The panel gets the filter state from the pill's own config, so
                                 // the values in the panel and the active mark on the pill agree.
                                 showKeywordFilterPopup(pill->filterButton(), pill->config().filterState, {});
                             }});

ScreenRegistrar relevance({"kit_relevance", "relevance cells in every band and the slider card", QSize(900, 520),
                           [](ScreenContext &ctx) {
                               everythingAllowed();
                               auto *mock = detail(ctx);
                               // Index 4 is the cell with value 69, the last one before the step
                               // to 70. The slider opens with that same value, read from the cell.
                               ctx.window->setProperty("cell", QVariant::fromValue<QObject *>(mock->cells[4]));
                           },
                           [](ScreenContext &ctx) {
                               auto *cell = qobject_cast<RelevanceCell *>(ctx.window->property("cell").value<QObject *>());
                               showRelevanceSlider(cell, cell->value(), {});
                           }});

ScreenRegistrar confirmation({"kit_confirmation", "the confirmation dialog beside a 220 wide sidebar", QSize(900, 560),
                              [](ScreenContext &ctx) {
                                  everythingAllowed();
                                  detail(ctx);
                              },
                              [](ScreenContext &ctx) {
                                  // The dialog is made by a function handed to openBlurDialog.
                                  // Capturing a copy of the context by value keeps that function
                                  // usable even if it is called after settle has returned.
                                  ScreenContext copy = ctx;
                                  openBlurDialog([copy](DialogScope scope) {
                                      // The 220 is the width of the side strip that DetailMock
                                      // paints, so the two numbers have to change together.
                                      return new ConfirmationDialog(sample(copy, "confirm_title"), sample(copy, "confirm_message"),
                                                                    sample(copy, "confirm"), 220, scope);
                                  }, ctx.window);
                              }});

} // namespace
