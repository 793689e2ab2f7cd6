// Team switcher (with its menu open), team cards, the avatar picker, and version tiles.

#include "screen_registry.h"

#include "resources/widgets/team/team_avatar_picker.h"
#include "resources/widgets/team/team_card.h"
#include "resources/widgets/team/team_switcher.h"
#include "resources/widgets/tiles/version_tile.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returns the text for the context's language, then the English one, then the key itself, so a
// mistyped key appears as plain text instead of an empty label.
QString sample(const ScreenContext &ctx, const QString &key)
{
    static const QHash<QString, QHash<QString, QString>> samples = {
        {QStringLiteral("en"),
         {{"team_1", "Acme Growth Lab"},
          {"team_2", "Northwind Mobile Studio and Partners International"},
          {"team_3", "solo"},
          {"note", "Spring release: new onboarding, widgets and a reworked subtitle for every English-speaking store"},
          {"app", "Tallyfox – Keyword Tracker"},
          {"dev", "Morvale Software Labs GmbH & Co. KG"},
          {"desc", "Track every keyword of every app in every store region. Tallyfox checks ranks daily, shows what moved and why, and helps your team write store texts that rank."},
          {"subtitle", "Rank tracking for app teams"},
          {"keywords", "aso,keywords,rank,tracker,app store,optimisation"}}},
        {QStringLiteral("ar"),
         {{"team_1", "مختبر النمو أكمي"},
          {"team_2", "استوديو نورثويند للجوال وشركاؤه الدوليون"},
          {"team_3", "فردي"},
          {"note", "إصدار الربيع: تجربة بداية جديدة وأدوات وعنوان فرعي معاد صياغته لكل المتاجر"},
          {"app", "تالي فوكس – متتبع الكلمات"},
          {"dev", "مورفال لابز للبرمجيات"},
          {"desc", "تتبّع كل كلمة مفتاحية لكل تطبيق في كل منطقة. يتحقق تالي فوكس من الترتيب يوميًا ويعرض ما تغيّر ولماذا."},
          {"subtitle", "تتبع الترتيب لفرق التطبيقات"},
          {"keywords", "كلمات,ترتيب,متجر,تحسين"}}},
    };
    const auto lang = samples.constFind(ctx.language);
    const auto &table = lang != samples.constEnd() ? *lang : samples.value(QStringLiteral("en"));
    return table.value(key, samples.value(QStringLiteral("en")).value(key, key));
}

// Mind the order: callers give role before avatar, while Fields takes avatar before role. The
// avatar comes last here so that it can be left out, and the closing 1 is the same for every
// sample team.
Team team(const QString &id, const QString &name, const QString &role, std::optional<QString> avatar = std::nullopt)
{
    return Team(Team::Fields{id, name, avatar, role, 1});
}

void buildTeams(ScreenContext &ctx)
{
    auto *col = new QVBoxLayout(ctx.window);
    col->setContentsMargins(0, 16, 0, 16);
    col->setSpacing(8);
    // The id t1 is compared again below to mark this team's cards as active, so the two places
    // must agree.
    const Team active = team("t1", sample(ctx, "team_1"), "owner");
    const QList<Team> teams = {active, team("t2", sample(ctx, "team_2"), "member", QStringLiteral("file:///etc/passwd")),
                               team("t3", sample(ctx, "team_3"), "viewer"), team("t4", QString(), "guest")};
    auto *row = new QHBoxLayout;
    row->setSpacing(24);
    auto *left = new QVBoxLayout;
    // With side margins of 0, the two leading spaces hold the caption off the window's edge.
    left->addWidget(sampleCaption(QStringLiteral("  TeamSwitcher (3 invitations / none)")));
    auto *switcher = new TeamSwitcher({.teams = teams, .activeTeam = active, .pendingInviteCount = 3});
    // The registrar at the end of the file finds this switcher by the same name to open its menu.
    // If the two strings differ, the lookup gives null and the menu silently stays closed.
    switcher->setObjectName(QStringLiteral("shotSwitcher"));
    switcher->setFixedWidth(260);
    left->addWidget(switcher);
    auto *plain = new TeamSwitcher({.teams = teams, .activeTeam = teams[1]});
    plain->setFixedWidth(260);
    left->addWidget(plain);
    left->addStretch();
    row->addLayout(left);
    auto *right = new QVBoxLayout;
    right->addWidget(sampleCaption(QStringLiteral("TeamCard")));
    for (const Team &t : teams) {
        auto *cards = new QHBoxLayout;
        auto *full = new TeamCard(t, t.id() == "t1", false);
        full->setFixedWidth(240);
        auto *compact = new TeamCard(t, t.id() == "t1", true);
        compact->setFixedWidth(240);
        cards->addWidget(full);
        cards->addWidget(compact);
        right->addLayout(cards);
    }
    right->addWidget(sampleCaption(QStringLiteral("TeamAvatarPicker")));
    // Index 2 needs at least three presets. The callback is empty, so a choice is reported to
    // nobody.
    right->addWidget(new TeamAvatarPicker(TeamAvatarPicker::presetAddresses()[2], [](const std::optional<QString> &) {}));
    auto *narrowPicker = new TeamAvatarPicker(std::nullopt, [](const std::optional<QString> &) {});
    narrowPicker->setFixedWidth(220);
    right->addWidget(narrowPicker);
    right->addStretch();
    row->addLayout(right, 1);
    col->addLayout(row);
}

// Returns one object per country code, keyed by the code; an empty list gives an empty object, and
// a repeated code overwrites the earlier entry. The regions share all values but the release date.
Json metadataFor(const ScreenContext &ctx, const QStringList &codes)
{
    Json m = Json::object();
    for (int i = 0; i < codes.size(); ++i) {
        // Only index 0 gets an ISO date. For us, gb and de, that is us; the other two get
        // 5.3.2024, which is not ISO, so both forms reach the tile.
        Json region = {{"appName", sample(ctx, "app").toStdString()},
                       {"appDeveloper", sample(ctx, "dev").toStdString()},
                       {"appVersion", "12.4.1"},
                       {"appCurrentVersionReleaseDate", i == 0 ? "2024-03-05T10:00:00Z" : "5.3.2024"},
                       {"appRating", 4.56},
                       {"appRatingCount", 128450},
                       {"appGenres", Json::array({"Productivity", "Business", "Developer Tools"})},
                       {"appContentRating", "4+"},
                       {"appPrice", 0},
                       {"appDescription", sample(ctx, "desc").toStdString()}};
        m[codes[i].toStdString()] = region;
    }
    return m;
}

void buildVersions(ScreenContext &ctx)
{
    auto *scroll = new QScrollArea(ctx.window);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the viewport, so the tiles use the full width while the
    // column may grow taller than the window.
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(10);
    const QStringList all = countryCodes();
    // mid stops at the end of the list, so with fewer than 200 codes this simply holds them all.
    QStringList many = all.mid(0, 200);
    Json aso = Json::object();
    // Only us has store texts, so gb and de in the expanded tile below have metadata without them.
    aso["us"] = Json{{"asoSubtitle", sample(ctx, "subtitle").toStdString()}, {"asoKeywords", sample(ctx, "keywords").toStdString()}};

    col->addWidget(sampleCaption(QStringLiteral("collapsed (read-only, menu)")));
    // initiallyExpanded is left out here, so the collapsed look rests on that field's default.
    col->addWidget(new VersionTile({.versionString = "12.4.1",
                                    .notes = sample(ctx, "note"),
                                    .regions = VersionRegionData::make(metadataFor(ctx, many)),
                                    .onEdit = [] {},
                                    .onDelete = [] {},
                                    .onExport = [] {}}));
    col->addWidget(sampleCaption(QStringLiteral("expanded, read-only store texts")));
    col->addWidget(new VersionTile({.versionString = "12.4.0",
                                    .regions = VersionRegionData::make(metadataFor(ctx, {"us", "gb", "de"}), aso),
                                    .showAsoFields = true,
                                    .initiallyExpanded = true,
                                    .onDelete = [] {}}));
    col->addWidget(sampleCaption(QStringLiteral("editable, 200 regions, loading")));
    // Metadata covers just the first three codes, while regionOrder lists up to 200, so the tile
    // has to show regions without data. Designated initialisers must follow the order in which the
    // fields are declared, so a new one cannot go just anywhere.
    col->addWidget(new VersionTile({.versionString = "13.0",
                                    .regions = VersionRegionData::make(metadataFor(ctx, many.mid(0, 3)), aso),
                                    .regionOrder = many,
                                    .showAsoFields = true,
                                    .initiallyExpanded = true,
                                    .onAsoFieldChanged = [](const QString &, const QString &, const QString &) {},
                                    .onDescriptionChanged = [](const QString &, const QString &) {},
                                    .onAddRegion = [] {},
                                    .onRemoveRegion = [](const QString &) {},
                                    .onCopyFrom = [](const QString &, const QString &) {},
                                    .isLoading = true,
                                    .platform = StorePlatform::android}));
    col->addWidget(sampleCaption(QStringLiteral("no store data")));
    col->addWidget(new VersionTile({.versionString = "0.9", .initiallyExpanded = true}));
    col->addStretch();
    // The content needs its layout before this call, or it would not become visible; from here on
    // the scroll area owns it.
    scroll->setWidget(content);
    // Being a child of the window does not size the scroll area; this layout does, and its zero
    // margins make it fill the window.
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

// The last function needs the widgets that buildTeams creates, so it has to run after the builder.
// The null check covers a window without the named switcher, and the second switcher has no name,
// so its menu is left alone.
ScreenRegistrar teams({"team_controls", "team switcher with its menu open, team cards in both looks, the avatar picker",
                       QSize(900, 520), buildTeams, [](ScreenContext &ctx) {
                           if (auto *s = ctx.window->findChild<TeamSwitcher *>(QStringLiteral("shotSwitcher")))
                               s->openMenu();
                       }});
ScreenRegistrar versions({"version_tiles", "version tiles: collapsed with a note, expanded read-only, editable with 200 regions, empty",
                          QSize(1000, 1400), buildVersions, {}});

} // namespace
