// The main window's editing handlers against the stand-in backend: adding an application (and
// what a failure on the way leaves), deleting, reordering by the sidebar's drop index, moving
// between folders, and the folder operations.
#include "main_test_env.h"

#include "routes/main/main_bloc.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/folder_service.h"
#include "services/portfolio/live_service.h"
#include "system/extensions/build_context_extension.h"

#include <QSignalSpy>
#include <QTest>

using maintest::Env;
using maintest::settle;

namespace {

struct Kinds {
    // Holds the kinds in the order they were emitted, from the moment the recorder is made. Tests
    // create it after startBloc(), which keeps the states of the start out of the list.
    QList<MainState::Kind> list;
    explicit Kinds(MainBloc *bloc)
    {
        QObject::connect(bloc, &BlocBase::stateChanged, bloc, [this, bloc] { list.append(bloc->state().kind); });
    }
};

// A store entry for two countries in which "us" carries a version, a rating and an ASO subtitle
// while "de" has a name only. The rules for the first version are tested by changing single fields
// of this result.
AddApplicationResult storeResult(const QString &name, const QString &category = QStringLiteral("myApps"))
{
    AddApplicationResult r;
    r.appId = QStringLiteral("5550001");
    r.name = name;
    r.developer = QStringLiteral("Morvale Labs");
    r.countries = {QStringLiteral("us"), QStringLiteral("de")};
    r.category = category;
    r.regionMetadata = Json::object();
    r.regionMetadata["us"] = Json{{"appName", name.toStdString()}, {"appVersion", "2.4.1"}, {"appRating", 4.5}};
    r.regionMetadata["de"] = Json{{"appName", name.toStdString()}};
    r.regionAsoFields = Json::object();
    r.regionAsoFields["us"] = Json{{"asoSubtitle", "Photo magic"}};
    r.appVersion = QStringLiteral("2.4.1");
    return r;
}

} // namespace

class MainBlocEditingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Env> env;
    MainBloc *bloc = nullptr;

    // Waits by draining and not for a condition, because the tests start both with and without
    // stored applications. What is seeded earlier is loaded by the start; what is seeded later
    // needs a RefreshMainEvent.
    void startBloc()
    {
        bloc = new MainBloc();
        bloc->inviteDelay = std::chrono::milliseconds(0);
        bloc->add(InitialMainEvent{});
        maintest::drain();
    }

    // Applications in one group, named and ordered as given (sortOrder 1..n).
    void seed(const QStringList &names, const QString &category = QStringLiteral("myApps"),
              const std::optional<QString> &folderId = std::nullopt)
    {
        ApplicationService &apps = *AllServices::instance().applicationService;
        int order = 1;
        for (const QString &name : names) {
            Application::Fields f;
            f.appId = QString::number(9000 + order);
            f.appName = name;
            f.countries = {QStringLiteral("us")};
            f.category = category;
            // The counter is raised here, after the store id has used it, so the first name gets
            // id 9001 and sort order 1. Each call starts again at 1, which keeps the numbers of
            // one group independent of another group's.
            f.sortOrder = order++;
            f.folderId = folderId;
            f.createdAt = Timestamp::now();
            testkit::await(apps.addToTeam(Application(f)));
        }
        testkit::await(AllServices::instance().liveService->loadApplications());
    }

    QString idOf(const QString &name) const
    {
        // Returns the first application with that name, so names have to be unique within a test.
        // An unknown name gives an empty id, not a failure.
        for (const Application &a : bloc->allApplications) {
            if (a.appName() == name) return a.id();
        }
        return QString();
    }

    // The group's names in the list's order, with their sort orders.
    QStringList group(const QString &category, const std::optional<QString> &folderId = std::nullopt) const
    {
        QStringList names;
        // Nothing is sorted here, so a comparison checks the position in the list and the stored
        // number together: "B#1", "A#2" fails if either is off. Without a folder argument, only
        // applications that have no folder id match.
        for (const Application &a : bloc->allApplications) {
            if (a.category() == category && a.folderId() == folderId) {
                names << QStringLiteral("%1#%2").arg(a.appName()).arg(a.sortOrder());
            }
        }
        return names;
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        env->signIn();
    }

    void cleanup()
    {
        // The bloc is closed and deleted before the environment it works with. This also runs when
        // a check has ended the test early.
        if (bloc) {
            bloc->close();
            delete bloc;
            bloc = nullptr;
        }
        env.reset();
    }

    void addSelectsTheNewApplicationWithItsFirstVersion()
    {
        startBloc();
        Kinds kinds(bloc);
        bloc->add(AddApplicationMainEvent{storeResult(QStringLiteral("Lumina")), std::nullopt});
        QVERIFY(settle([&] { return kinds.list.contains(MainState::finishLoading); }));
        QCOMPARE(kinds.list.first(), MainState::loading);
        // finishLoading and initial must come as a pair without another state between them.
        QCOMPARE(kinds.list.mid(kinds.list.indexOf(MainState::finishLoading), 2), (QList<MainState::Kind>{MainState::finishLoading, MainState::initial}));
        QVERIFY(!bloc->isBusy);
        QVERIFY(bloc->selectedApplication());
        QCOMPARE(bloc->selectedApplication()->appName(), QStringLiteral("Lumina"));
        // The version is looked up under the selected id, which ties three results together: the
        // application was saved, it was selected, and its first version was stored under the same
        // id.
        const QList<AppVersion> versions =
            AllServices::instance().appVersionService->getForApplication(*bloc->selectedApplicationId);
        QCOMPARE(versions.size(), 1);
        QCOMPARE(versions.first().versionString(), QStringLiteral("2.4.1"));
        QCOMPARE(versions.first().appDeveloper().value_or(QString()), QStringLiteral("Morvale Labs"));
    }

    // A failed add is said and leaves nothing behind that only looks saved.
    void addThatTheBackendRefusesLeavesNoLocalCopy()
    {
        startBloc();
        Kinds kinds(bloc);
        QSignalSpy errors(bloc, &MainBloc::errorRaised);
        // The failing route contains the active team's id, so just the request that saves the
        // application is refused and the rest of the backend keeps answering.
        env->failing << QStringLiteral("POST /teams/%1/applications").arg(*AllServices::instance().authService->activeTeamId());
        bloc->add(AddApplicationMainEvent{storeResult(QStringLiteral("Lumina")), std::nullopt});
        QVERIFY(settle([&] { return kinds.list.contains(MainState::finishLoading); }));
        QVERIFY(!bloc->isBusy);
        QCOMPARE(errors.count(), 1);
        // Said as a sentence: a server failure never shows the server's own words.
        QVERIFY2(errors.first().first().toString().contains(translate(QStringLiteral("error_server"))),
                 qPrintable(errors.first().first().toString()));
        // Checked in the bloc's list, in the service and in the selection, because a copy left in
        // any of them would make the application look saved.
        QVERIFY(bloc->allApplications.isEmpty());
        QVERIFY(AllServices::instance().applicationService->getAll().isEmpty());
        QVERIFY(!bloc->selectedApplication());
    }

    // The first version failing still ends the busy state and opens the new application.
    void addWhoseVersionFailsEndsBusy()
    {
        startBloc();
        Kinds kinds(bloc);
        QSignalSpy errors(bloc, &MainBloc::errorRaised);
        // Here the application itself is saved and the failure comes with its versions. One error
        // is expected, but the application stays and is opened.
        env->failing << QStringLiteral("GET /app-versions");
        bloc->add(AddApplicationMainEvent{storeResult(QStringLiteral("Lumina")), std::nullopt});
        QVERIFY(settle([&] { return kinds.list.contains(MainState::finishLoading); }));
        QCOMPARE(kinds.list.last(), MainState::initial);
        QVERIFY(!bloc->isBusy);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(bloc->selectedApplication()->appName(), QStringLiteral("Lumina"));
    }

    void firstVersionRules_data()
    {
        // "kind" picks the change made to the store result. "versions" is how many versions the
        // new application should hold, and "asoKept" tells whether ASO fields are saved with them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("versions");
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<bool>("asoKept");
        QTest::newRow("research entry") << "research" << 0 << QString() << false;
        // The version text comes from the region's metadata: the result's own appVersion is still
        // 2.4.1 in this row, yet "1.0.0" is expected once the metadata entry is gone.
        QTest::newRow("no appVersion in metadata") << "noVersion" << 1 << "1.0.0" << true;
        QTest::newRow("competitor keeps no ASO fields") << "competitor" << 1 << "2.4.1" << false;
        QTest::newRow("client keeps ASO fields") << "client" << 1 << "2.4.1" << true;
    }

    void firstVersionRules()
    {
        QFETCH(QString, kind);
        QFETCH(int, versions);
        QFETCH(QString, versionText);
        QFETCH(bool, asoKept);
        AddApplicationResult r = storeResult(QStringLiteral("Entry"));
        if (kind == QLatin1String("research")) {
            r.isResearch = true;
            // A research entry has no store id. The saved application then reports an empty
            // string, as checked below.
            r.appId.reset();
            r.category = QStringLiteral("research");
            r.gradientStart = 0xFF112233;
            r.gradientEnd = 0xFF445566;
        } else if (kind == QLatin1String("noVersion")) {
            r.regionMetadata["us"].erase("appVersion");
        } else if (kind == QLatin1String("competitor")) {
            r.category = QStringLiteral("competitors");
        } else {
            r.category = QStringLiteral("clients");
        }
        startBloc();
        bloc->add(AddApplicationMainEvent{r, std::nullopt});
        // Waits for both, because the selection alone does not show that the work on the first
        // version is over.
        QVERIFY(settle([&] { return bloc->selectedApplication().has_value() && !bloc->isBusy; }));
        const QString id = *bloc->selectedApplicationId;
        const QList<AppVersion> held = AllServices::instance().appVersionService->getForApplication(id);
        QCOMPARE(held.size(), qsizetype(versions));
        if (kind == QLatin1String("research")) {
            QCOMPARE(bloc->selectedApplication()->appId(), QString());
            QCOMPARE(bloc->selectedApplication()->gradientStart(), std::optional<std::int64_t>(0xFF112233));
            // Filters by route and then by this id, so version requests that do not concern the
            // new application do not count.
            QVERIFY(env->routesSeen().filter(QStringLiteral("/app-versions")).filter(id).isEmpty());
            // Leaves here because no version is held and first() below needs at least one.
            return;
        }
        QCOMPARE(held.first().versionString(), versionText);
        QCOMPARE(!held.first().regionAsoFields().empty(), asoKept);
        const Json us = held.first().regionMetadata()["us"];
        // The result gave "us" three entries, or two without the version, but the saved metadata
        // has eleven, so the missing ones are filled in on the way.
        QCOMPARE(us.size(), std::size_t(11));
        QCOMPARE(QString::fromStdString(us.begin().key()), QStringLiteral("appName"));
    }

    void deleteClearsTheSelectionOnlyForTheDeletedOne()
    {
        seed({"A", "B"});
        startBloc();
        bloc->add(SelectApplicationMainEvent{idOf("A"), false});
        // B is deleted while A is selected, which must leave the selection alone. Deleting A
        // afterwards must clear it.
        bloc->add(DeleteApplicationMainEvent{idOf("B")});
        QVERIFY(settle([&] { return bloc->allApplications.size() == 1; }));
        QCOMPARE(bloc->selectedApplication()->appName(), QStringLiteral("A"));
        bloc->add(DeleteApplicationMainEvent{idOf("A")});
        QVERIFY(settle([&] { return bloc->allApplications.isEmpty(); }));
        QVERIFY(!bloc->selectedApplicationId);
    }

    // The index counts the rows the sidebar shows in the target group.
    void reorder_data()
    {
        QTest::addColumn<QStringList>("group");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("result");
        // The index is a gap between rows, counted while the dragged row is still in its place. A
        // dropped at 2 means before C; once A is taken out, the result is B, A, C.
        QTest::newRow("A onto upper half of C") << QStringList{"A", "B", "C"} << "" << "A" << 2 << QStringList{"B#1", "A#2", "C#3"};
        QTest::newRow("A onto lower half of C") << QStringList{"A", "B", "C"} << "" << "A" << 3 << QStringList{"B#1", "C#2", "A#3"};
        // Dragging upwards needs no such shift: gap 1 lies after A, and C comes from below it,
        // giving A, C, B.
        QTest::newRow("C onto lower half of A") << QStringList{"A", "B", "C"} << "" << "C" << 1 << QStringList{"A#1", "C#2", "B#3"};
        // The search shows only Cx and Dx, so index 0 means before Cx and not before A. The hidden
        // A and B keep their places and numbers, and Dx takes 3 ahead of Cx.
        QTest::newRow("search shows C, D") << QStringList{"A", "B", "Cx", "Dx"} << "x" << "Dx" << 0 << QStringList{"A#1", "B#2", "Dx#3", "Cx#4"};
        // An index past the end or below zero is brought back to the nearest end instead of being
        // refused.
        QTest::newRow("index 99 goes last") << QStringList{"A", "B", "C", "D"} << "" << "A" << 99 << QStringList{"B#1", "C#2", "D#3", "A#4"};
        QTest::newRow("index -1 goes first") << QStringList{"A", "B", "C", "D"} << "" << "D" << -1 << QStringList{"D#1", "A#2", "B#3", "C#4"};
        QTest::newRow("index 0 goes first") << QStringList{"A", "B", "C", "D"} << "" << "C" << 0 << QStringList{"C#1", "A#2", "B#3", "D#4"};
    }

    void reorder()
    {
        QFETCH(QStringList, group);
        QFETCH(QString, search);
        QFETCH(QString, dragged);
        QFETCH(int, index);
        QFETCH(QStringList, result);
        seed(group);
        startBloc();
        bloc->add(SearchApplicationsMainEvent{search});
        maintest::drain();
        bloc->add(ReorderApplicationMainEvent{idOf(dragged), QStringLiteral("myApps"), index, std::nullopt});
        // "this->" is needed because the fetched column named group hides the method of that name.
        QVERIFY(settle([&] { return this->group(QStringLiteral("myApps")) == result; }));
    }

    // An application whose folder is gone is listed among the rows without a folder, and the
    // drop index counts it there: C dropped at index 1 (above A) lands between Lost and A.
    void reorderCountsAnApplicationOfAGoneFolderAmongTheLooseRows()
    {
        seed({"A", "C"});
        // Its folder id matches no existing folder. It also gets sort order 1, the same as A,
        // because numbering starts again with this call.
        seed({"Lost"}, QStringLiteral("myApps"), QStringLiteral("gone"));
        startBloc();
        QCOMPARE(bloc->applications().first().appName(), QStringLiteral("Lost"));
        bloc->add(ReorderApplicationMainEvent{idOf("C"), QStringLiteral("myApps"), 1, std::nullopt});
        // The shown rows are Lost, A, C, and gap 1 puts C between Lost and A. Lost counts as the
        // first row, so C becomes 2 and A becomes 3. It is missing from this comparison because it
        // still carries its old folder id, which group() does not match here.
        QVERIFY(settle([&] { return group(QStringLiteral("myApps")) == QStringList({"C#2", "A#3"}); }));
    }

    // A drop into another category's folder moves the application there and renumbers that
    // folder only; the other groups keep their numbers.
    void reorderIntoAFolderOfAnotherCategory()
    {
        startBloc();
        bloc->add(CreateFolderMainEvent{QStringLiteral("Rivals"), QStringLiteral("competitors")});
        QVERIFY(settle([&] { return bloc->folders.size() == 1; }));
        // The folder is created first because its id is needed to seed the applications inside it.
        const QString folder = bloc->folders.first().id();
        seed({"R1", "R2"}, QStringLiteral("competitors"), folder);
        seed({"Own1", "Own2"});
        // The applications were stored after the machine had started, so it has to load them
        // before idOf() can find them.
        bloc->add(RefreshMainEvent{});
        QVERIFY(settle([&] { return bloc->allApplications.size() == 4; }));
        bloc->add(ReorderApplicationMainEvent{idOf("Own2"), QStringLiteral("competitors"), 1, folder});
        QVERIFY(settle([&] { return group(QStringLiteral("competitors"), folder).size() == 3; }));
        // Own2 enters at gap 1, between R1 and R2, and takes number 2, which pushes R2 from 2 to
        // 3.
        QCOMPARE(group(QStringLiteral("competitors"), folder), (QStringList{"R1#1", "Own2#2", "R2#3"}));
        QCOMPARE(group(QStringLiteral("myApps")), (QStringList{"Own1#1"}));
    }

    void foldersCreateMoveRenameDelete()
    {
        seed({"A", "B", "C"});
        startBloc();
        bloc->add(CreateFolderMainEvent{QStringLiteral("One"), QStringLiteral("myApps")});
        bloc->add(CreateFolderMainEvent{QStringLiteral("Two"), QStringLiteral("myApps")});
        bloc->add(CreateFolderMainEvent{QStringLiteral("Three"), QStringLiteral("myApps")});
        QVERIFY(settle([&] { return bloc->folders.size() == 3; }));
        const Folder third = *AllServices::instance().folderService->getById(bloc->folders.last().id());
        QCOMPARE(third.name(), QStringLiteral("Three"));
        // Folders are numbered in the order they are created, and a new one starts expanded.
        QCOMPARE(third.sortOrder(), 3);
        QVERIFY(third.isExpanded());
        const QString one = bloc->folders.first().id();

        bloc->add(MoveApplicationToFolderMainEvent{idOf("A"), one});
        bloc->add(MoveApplicationToFolderMainEvent{idOf("C"), one});
        QVERIFY(settle([&] { return group(QStringLiteral("myApps"), one).size() == 2; }));
        // Moving into a folder keeps the numbers, so A and C stay 1 and 3 with a gap between them.
        // A drop at an index renumbers the target group instead.
        QCOMPARE(group(QStringLiteral("myApps"), one), (QStringList{"A#1", "C#3"}));

        bloc->add(RenameFolderMainEvent{one, QStringLiteral("First")});
        bloc->add(ToggleFolderExpandedMainEvent{one});
        // Renaming and toggling are separate events, so the wait ends only when both have taken
        // effect on the same folder.
        QVERIFY(settle([&] {
            const auto f = AllServices::instance().folderService->getById(one);
            return f && f->name() == QLatin1String("First") && !f->isExpanded();
        }));
        // Renaming a folder that does not exist must not stop the machine: the deletion added
        // right after it still has to be carried out.
        bloc->add(RenameFolderMainEvent{QStringLiteral("missing"), QStringLiteral("X")});
        bloc->add(DeleteFolderMainEvent{one});
        QVERIFY(settle([&] { return bloc->folders.size() == 2; }));
        // Deleting a folder keeps its applications. They return to the rows without a folder, and
        // since their numbers were never changed, A, B and C stand in the old order again.
        QCOMPARE(group(QStringLiteral("myApps")), (QStringList{"A#1", "B#2", "C#3"}));
        // The backend has the same after a new start.
        maintest::drain(std::chrono::milliseconds(300));
        // Loads the applications from the backend again, so the check below covers what was saved
        // and not just the copy held in memory.
        testkit::await(AllServices::instance().applicationService->loadAll());
        for (const Application &a : AllServices::instance().applicationService->getAll()) {
            QVERIFY(!a.folderId());
        }
    }
};

// The moc code for the class above is included after it, as the class is declared in this source
// file and not in a header.
QTEST_MAIN(MainBlocEditingTest)
#include "tst_main_bloc_editing.moc"
