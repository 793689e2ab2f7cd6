// The handlers of MainBloc that change the active team's applications and folders.
#include "routes/main/main_bloc.h"

#include "all_services.h"
#include "data/store_listing.h"
#include "services/errors/error_text.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_deletion.h"
#include "services/portfolio/sync_queue.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/folder_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "system/extensions/build_context_extension.h"
#include "utils/uuid_v7.h"

#include <algorithm>
#include "utils/outside_text.h"

#include <QDebug>

namespace {

using Field = StoreListing::Field;

// The listing fields a first version keeps for each country, in this order.
Json versionMetadataOf(const Json &source)
{
    const StoreListing from = StoreListing::fromMap(source);
    // A text field that is absent or of another type becomes an empty string, so the kept map
    // holds a string at each of these keys.
    const auto stringAt = [&from](Field field) -> Json {
        const Json &value = from.value(field);
        return value.is_string() ? value : Json("");
    };
    StoreListing kept;
    for (const Field field : {Field::name, Field::description, Field::developer, Field::primaryGenre, Field::contentRating})
        kept.set(field, stringAt(field));
    // Copied as they come, whatever their type, so an unknown rating or price does not turn into a
    // text or a zero.
    for (const Field field : {Field::rating, Field::ratingCount, Field::price})
        kept.set(field, from.value(field));
    kept.set(Field::storeUrl, stringAt(Field::storeUrl));
    kept.set(Field::genres, from.value(Field::genres));
    kept.set(Field::releaseDate, stringAt(Field::releaseDate));
    return kept.toMap();
}

// Stops at the first string that is not empty, in whichever country. {"us": {"title": ""}} gives
// false, and so does a country whose value is not an object; a string of blanks counts as text.
bool anyAsoText(const Json &regionAsoFields)
{
    if (!regionAsoFields.is_object()) {
        return false;
    }
    for (const auto &[country, fields] : regionAsoFields.items()) {
        if (!fields.is_object()) {
            continue;
        }
        for (const auto &[key, value] : fields.items()) {
            if (value.is_string() && !value.get<std::string>().empty()) {
                return true;
            }
        }
    }
    return false;
}

// The fallback applies when the listing has no text for the field. An empty text that is present
// comes back as it is, which is why the version is tested for emptiness after this call.
QString textField(const StoreListing &listing, Field field, const QString &fallback)
{
    return listing.text(field).value_or(fallback);
}

} // namespace

// Saves the application to the team, reloads the lists, loads the ranks, creates a first version
// for store entries and then selects the new application. A failed save ends the handler with an
// error; failed ranks are only logged, and a failed first version is reported while the
// application stays.
QCoro::Task<void> MainBloc::onAddApplication(AddApplicationMainEvent event)
{
    if (!mayEdit("adding an application")) {
        co_return;
    }
    auto alive = guard();
    AllServices &services = AllServices::instance();
    const std::shared_ptr<ApplicationService> applicationService = services.applicationService;
    const std::shared_ptr<LiveService> liveService = services.liveService;
    const std::shared_ptr<AppVersionService> versionService = services.appVersionService;
    const AddApplicationResult &result = event.result;

    isBusy = true;
    emitKind(MainState::loading);
    // Each way out of the handler while the bloc is alive has to pass here, or isBusy stays set
    // and the overlay keeps covering the content. The data is loaded and the flag cleared before
    // the states go out, because the window reads both when it repaints.
    auto finish = [this, &alive] {
        if (!alive) {
            return;
        }
        _loadData();
        isBusy = false;
        emitKind(MainState::finishLoading);
        emitKind(MainState::initial);
    };

    Application::Fields fields;
    fields.id = newUuidV7();
    fields.createdAt = Timestamp::now();
    fields.countries = result.countries;
    fields.category = result.category;
    fields.platform = result.platform;
    fields.sortOrder = 0;
    fields.folderId = event.folderId;
    fields.appName = result.name;
    // Research entries get a gradient and no store ids; the others get the store's ids and
    // picture. drawApplicationIcon chooses the icon's look by the same fields.
    if (result.isResearch) {
        fields.gradientStart = result.gradientStart;
        fields.gradientEnd = result.gradientEnd;
    } else {
        fields.appId = result.appId.value_or(QString());
        fields.bundleId = result.bundleId;
        fields.iconUrl = result.iconUrl;
    }
    Application application(fields);

    if (!applicationService) {
        finish();
        co_return;
    }
    // The application exists only once the team has it: a local-only copy would look saved and
    // vanish with every change made to it at the next start.
    try {
        auto add = applicationService->addToTeam(application);
        // What the service returns replaces the local copy, and the steps below take the id from
        // it.
        application = co_await std::move(add);
    } catch (...) {
        const QString why = userErrorText(std::current_exception());
        if (alive) {
            raise(translate(QStringLiteral("main_add_application_failed")).replace(QStringLiteral("{error}"), why));
        }
        finish();
        co_return;
    }
    // The application is saved by now, so a failure here must not look like a failed addition: it
    // is logged and the handler goes on.
    try {
        co_await reloadLiveApplications();
        if (liveService) {
            auto ranks = liveService->loadRanksForApplication(application.id());
            co_await std::move(ranks);
        }
    } catch (...) {
        qWarning().noquote() << "[MAIN] loading the new application's ranks failed:"
                             << errorLogText(std::current_exception());
    }

    // A first version needs an entry in a store, so research entries and entries without an app id
    // skip this part.
    const bool storeApplication = !result.isResearch && !application.appId().isEmpty();
    if (storeApplication && versionService) {
        try {
            auto load = versionService->loadForApplication(application.id());
            co_await std::move(load);
            const QString wanted = result.appVersion.value_or(QStringLiteral("1.0.0"));
            // Text the user entered is reason enough to create a version, even when the wanted one
            // exists. Without such text, a version that is already loaded is left as it is.
            if (anyAsoText(result.regionAsoFields) || !versionService->versionExists(application.id(), wanted)) {
                // The first country in the map speaks for the fields a version holds once: version
                // text, developer and genre. With no countries the listing stays empty and the
                // fallbacks apply.
                StoreListing first;
                if (result.regionMetadata.is_object() && !result.regionMetadata.empty()) {
                    first = StoreListing::fromMap(result.regionMetadata.begin().value());
                }
                QString versionText = textField(first, Field::version, QString());
                // Covers both a listing without a version and one whose version is an empty text.
                if (versionText.isEmpty()) {
                    versionText = QStringLiteral("1.0.0");
                }
                AppVersionService::ManualVersion version;
                version.applicationId = application.id();
                version.versionString = versionText;
                version.appDeveloper = textField(first, Field::developer, result.developer);
                if (const std::optional<QString> genre = first.primaryGenre()) {
                    version.appPrimaryGenre = *genre;
                }
                // ASO fields are kept for the user's own and the clients' applications; in another
                // category the version gets an empty object instead.
                const bool ownCategory = application.category() == QLatin1String("myApps")
                    || application.category() == QLatin1String("clients");
                version.regionAsoFields = ownCategory && result.regionAsoFields.is_object() ? result.regionAsoFields
                                                                                             : Json::object();
                Json metadata = Json::object();
                if (result.regionMetadata.is_object()) {
                    // Each country keeps its own listing, cut down to the fields that
                    // versionMetadataOf lists.
                    for (const auto &[country, map] : result.regionMetadata.items()) {
                        metadata[country] = versionMetadataOf(map);
                    }
                }
                version.regionMetadata = metadata;
                auto create = versionService->createManualVersion(version);
                co_await std::move(create);
            }
        } catch (...) {
            const QString why = userErrorText(std::current_exception());
            if (alive) {
                raise(translate(QStringLiteral("main_first_version_failed")).replace(QStringLiteral("{error}"), why));
            }
        }
    }
    if (!alive) {
        co_return;
    }
    // Set before finish(), so the states it emits already repaint the window with the new
    // application's page and not with the previous selection.
    selectedApplicationId = application.id();
    finish();
}

// Deletes the application with its keywords and versions, then waits for the queued writes before
// the lists load again. The right asked for is mayDelete, not the mayEdit of the handlers that add
// or move.
QCoro::Task<void> MainBloc::onDeleteApplication(DeleteApplicationMainEvent event)
{
    if (!mayDelete("deleting an application")) {
        co_return;
    }
    auto alive = guard();
    AllServices &services = AllServices::instance();
    deleteApplicationWithItsData(event.applicationId, services.keywordService.get(), services.appVersionService.get(),
                                 services.applicationService.get());
    // A selection of another application stays. This one is cleared before the first await, so no
    // repaint in between looks for a deleted application.
    if (selectedApplicationId == event.applicationId) {
        selectedApplicationId.reset();
    }
    // The deletion's writes go out before the lists and the dashboard load again, so that the
    // figures the backend counts no longer include the application or its keywords.
    if (const std::shared_ptr<SyncQueue> queue = services.syncQueue) {
        auto sending = queue->flush();
        co_await std::move(sending);
        // The bloc may have gone while the queue was sending, and reloadAndRepaint() works on its
        // members.
        if (!alive) {
            co_return;
        }
    }
    co_await reloadAndRepaint();
}

// Translates a row index of the sidebar into a place in the whole group. The index counts the rows
// as shown, the moved one included, so the handler finds the row that should follow and inserts
// before it. In A B C D, moving A to index 2 finds C; among B C D that is place 1, which gives B A
// C D.
QCoro::Task<void> MainBloc::onReorderApplication(ReorderApplicationMainEvent event)
{
    if (!mayEdit("reordering an application")) {
        co_return;
    }
    const std::shared_ptr<ApplicationService> applicationService = AllServices::instance().applicationService;
    const std::optional<Application> moved = applicationById(event.applicationId);
    if (!moved || !applicationService) {
        co_return;
    }
    // The sidebar lists an application whose folder is gone, or is a folder of another category,
    // among the rows without a folder: the group counts it there too, so indexes match the rows.
    auto inFolderShown = [this](const Application &application) {
        if (!application.folderId()) {
            return false;
        }
        return std::any_of(folders.cbegin(), folders.cend(), [&application](const Folder &folder) {
            return folder.id() == *application.folderId() && folder.category() == application.category();
        });
    };
    auto inTargetGroup = [&event, &inFolderShown](const Application &application) {
        // Inside a folder the folder id alone decides. Outside, the category must match and the
        // row must not stand under a folder that is shown.
        if (event.folderId) {
            return application.folderId() == event.folderId;
        }
        return application.category() == event.category && !inFolderShown(application);
    };
    QList<Application> siblings;
    QList<Application> shown; // the rows the sidebar shows in the group, the moved one in its old place
    const QString query = searchQuery;
    for (const Application &application : allApplications) {
        if (!inTargetGroup(application)) {
            continue;
        }
        // siblings ignores the search and holds the group without the moved application, while
        // shown follows the search. Rows hidden by the search thus keep their order and still
        // reach the service.
        if (application.id() != moved->id()) {
            siblings.append(application);
        }
        if (query.isEmpty() || application.appName().contains(query, Qt::CaseInsensitive)) {
            shown.append(application);
        }
    }
    // Category and folder change along with the position, so a drag into another group takes the
    // same path as one within a group. An event without a folder takes the application out of its
    // folder.
    Application::Fields fields = moved->fields();
    fields.category = event.category;
    fields.folderId = event.folderId;
    const Application copy(fields);

    const int index = std::max(0, event.index);
    std::optional<QString> beforeId;
    // The moved row cannot be its own successor and is stepped over. Moving B to index 1 in A B C
    // finds C, and inserting before C leaves the order unchanged.
    for (int i = index; i < shown.size(); ++i) {
        if (shown[i].id() != moved->id()) {
            beforeId = shown[i].id();
            break;
        }
    }
    // With no row after the target the application goes to the end of the whole group, behind rows
    // the search hides as well.
    qsizetype insertAt = siblings.size();
    if (beforeId) {
        for (qsizetype i = 0; i < siblings.size(); ++i) {
            if (siblings[i].id() == *beforeId) {
                insertAt = i;
                break;
            }
        }
    }
    siblings.insert(insertAt, copy);
    applicationService->reorderApplications(siblings);

    co_await reloadAndRepaint();
}

QCoro::Task<void> MainBloc::onMoveApplicationToFolder(MoveApplicationToFolderMainEvent event)
{
    if (!mayEdit("moving an application")) {
        co_return;
    }
    const std::shared_ptr<ApplicationService> applicationService = AllServices::instance().applicationService;
    const std::optional<Application> moved = applicationById(event.applicationId);
    if (!moved || !applicationService) {
        co_return;
    }
    // Only the folder changes; category and sort order stay as they were. An event without a
    // folder takes the application out of its folder.
    Application::Fields fields = moved->fields();
    fields.folderId = event.folderId;
    applicationService->save(Application(fields));
    co_await reloadAndRepaint();
}

void MainBloc::onCreateFolder(const CreateFolderMainEvent &event)
{
    if (!mayEdit("creating a folder")) {
        return;
    }
    const std::shared_ptr<FolderService> folderService = AllServices::instance().folderService;
    if (!folderService) {
        return;
    }
    Folder::Fields fields;
    fields.id = newUuidV7();
    fields.name = event.name;
    fields.category = event.category;
    // Counted from the folders the category has now: with two of them the new one gets 3.
    fields.sortOrder = int(folderService->getForCategory(event.category).size()) + 1;
    fields.isExpanded = true;
    folderService->save(Folder(fields));
    // The lists are read again before the state goes out, since the window repaints from them.
    _loadData();
    emitKind(MainState::initial);
}

QCoro::Task<void> MainBloc::onDeleteFolder(DeleteFolderMainEvent event)
{
    if (!mayDelete("deleting a folder")) {
        co_return;
    }
    AllServices &services = AllServices::instance();
    if (const std::shared_ptr<ApplicationService> applicationService = services.applicationService) {
        // The applications outlive their folder. They are saved without it first, so that none
        // still refers to the folder when it is deleted.
        for (const Application &application : allApplications) {
            if (application.folderId() == event.folderId) {
                Application::Fields fields = application.fields();
                fields.folderId.reset();
                applicationService->save(Application(fields));
            }
        }
    }
    if (services.folderService) {
        services.folderService->deleteFolder(event.folderId);
    }
    co_await reloadAndRepaint();
}

void MainBloc::onRenameFolder(const RenameFolderMainEvent &event)
{
    if (!mayEdit("renaming a folder")) {
        return;
    }
    const std::shared_ptr<FolderService> folderService = AllServices::instance().folderService;
    if (!folderService) {
        return;
    }
    // The folder is looked up when the event is handled: it may have been deleted while the name
    // dialog was open, and then nothing happens.
    const std::optional<Folder> folder = folderService->getById(event.folderId);
    if (!folder) {
        return;
    }
    folderService->rename(*folder, event.name);
    _loadData();
    emitKind(MainState::initial);
}

// No editing right is asked here, unlike in the other folder handlers: someone who may only read
// can open and close folders too.
void MainBloc::onToggleFolderExpanded(const ToggleFolderExpandedMainEvent &event)
{
    const std::shared_ptr<FolderService> folderService = AllServices::instance().folderService;
    if (!folderService) {
        return;
    }
    const std::optional<Folder> folder = folderService->getById(event.folderId);
    if (!folder) {
        return;
    }
    folderService->toggleExpanded(*folder);
    _loadData();
    emitKind(MainState::initial);
}
