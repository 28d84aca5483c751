/*
 * Lets the user walk through Google Drive's folders and choose the level on screen as an upload
 * destination. Each level is its own view with a parent identifier, none meaning the top, and a
 * readable path. viewWillAppear requests the account's folders and listed keeps those belonging to
 * this level. Tapping a row pushes a new view that shares the same service, while
 * actionSetFolderForPreset reports the current level.
 */
#include "export/GoogleDrive/GoogleDriveFolderView.h"

#include "core/Log.h"
#include "export/GoogleDrive/GoogleDriveUploader.h"
#include "export/ServiceMakers.h"
#include "export/webdav/WebDAVSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/ui/NavigationController.h"
#include "storage/UploadTarget.h"

namespace folivan {

void GoogleDriveFolderView::installMaker() {
    ServiceMakers::setPickerMaker(UploadTypeGoogleDrive, [](const PickerRequest& request) {
        // The cast is unchecked, so the request must carry a DriveService or nothing. One handed
        // in is used as it is, with its own settings and authorizer.
        auto service = std::static_pointer_cast<platform::DriveService>(request.driveService);
        if (!service) {
            service = std::make_shared<platform::DriveService>();
            service->setShouldFetchNextPages(true);
            service->setRetryEnabled(true);
            service->setAuthorizer(platform::GoogleAuthorizer::authorizerFromKeychain(
                GoogleDriveUploader::keychainItemName, platform::Configuration::string("google_client_id"),
                platform::Configuration::string("google_client_secret")));
        }
        // Without an authorizer no request could be made in the user's name, so the caller gets an
        // empty pointer instead of a picker.
        if (!service->authorizer()) return std::shared_ptr<platform::ViewController>();
        auto picker = init();
        picker->setDriveService(std::move(service));
        picker->setParentId(std::nullopt);
        picker->setPath("/");
        picker->setMode(request);
        return std::static_pointer_cast<platform::ViewController>(picker);
    });
}

GoogleDriveFolderView::~GoogleDriveFolderView() {
    // The handler holds only a weak link and would do nothing by now; cancelling also ends the
    // request itself.
    if (m_fileListTicket) m_fileListTicket->cancel();
}

std::string GoogleDriveFolderView::loadingText() const {
    return platform::localized("Loading Google Drive folders...");
}

void GoogleDriveFolderView::viewWillAppear(bool animated) {
    FolderPickerView::viewWillAppear(animated);
    // Deeper levels keep their folder's title, so the bar and the empty-level text name the folder.
    if (!m_parentId) setTitle(platform::localized("Google Drive"));
    if (!m_driveService) return;
    // This runs on each appearance, also on coming back from a deeper level, so an older request
    // is dropped before its answer could overwrite the newer one.
    if (m_fileListTicket) m_fileListTicket->cancel();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The query names no parent, so each level receives folders from the whole drive and the
    // selection happens in listed.
    m_fileListTicket = m_driveService->listFiles(
        "mimeType='application/vnd.google-apps.folder'", 150,
        [weak](const platform::DriveFileList& list, const std::string& error) {
            if (auto self = std::dynamic_pointer_cast<GoogleDriveFolderView>(weak.lock()))
                self->listed(list, error);
        });
}

void GoogleDriveFolderView::listed(const platform::DriveFileList& list, const std::string& error) {
    // The request is finished, so neither the next appearance nor the destructor has anything to
    // cancel.
    m_fileListTicket.reset();
    // On an error m_files is left alone, so rows from an earlier listing stay in place.
    if (!error.empty()) {
        platform::Console::write(platform::format("error: %@", error));
        tableView()->reloadData();
        return;
    }
    platform::Console::write(platform::format("items: %@ folders", std::to_string(list.items.size())));
    m_files.clear();
    for (const auto& folder : list.items) {
        platform::Console::write(platform::format("item %@", folder.title));
        // A folder without a parent can't be placed at any level, and back() below needs at least
        // one entry.
        if (folder.parents.empty()) continue;
        // A folder with several parents is listed under the last of them only.
        const auto& parent = folder.parents.back();
        // At the top no identifier is known, so the parent's root flag decides; deeper down the
        // identifiers must be equal. A folder directly under the root thus appears only in the
        // first view.
        if (m_parentId ? parent.identifier == *m_parentId : parent.isRoot) m_files.push_back(folder);
    }
    // The text for an empty level names it by its title, which is why didSelectRow sets the title
    // before pushing.
    showListed(!m_files.empty(),
               platform::format(platform::localized("There's no subfolders for %@"), title()), true);
    tableView()->reloadData();
}

int GoogleDriveFolderView::numberOfRows(platform::TableView&, int) { return int(m_files.size()); }

std::shared_ptr<platform::TableViewCell> GoogleDriveFolderView::cellForRow(platform::TableView& table,
                                                                           const platform::IndexPath& path) {
    return folderCell(table, "GoogleDriveFolderCell", m_files.at(size_t(path.row)).title);
}

void GoogleDriveFolderView::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
    const auto& folder = m_files.at(size_t(path.row));
    auto next = init();
    next->setDriveService(m_driveService);
    // The identifier, not the title, selects the next level, since Drive allows several folders of
    // the same name side by side. The document and preset identifiers go along so that a choice at
    // any depth applies to the same item.
    next->setParentId(folder.identifier);
    next->setDocumentUUID(documentUUID());
    next->setPresetUUID(presetUUID());
    next->setTitle(folder.title);
    next->setPath(WebDAVSession::appendPathComponent(m_path, folder.title));
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}

void GoogleDriveFolderView::actionSetFolderForPreset() {
    // "root" is Drive's own alias for the top folder. Choosing there passes "root" and "/"; deeper
    // levels pass the folder's identifier first and the path second.
    const std::string parentId = m_parentId.value_or("root");
    platform::Console::write(platform::format("parentId: %@", parentId));
    KES_LOG("current path: %@", m_path);
    chooseDestination({ parentId, m_path }, UploadTypeGoogleDrive, "Manual Google Drive", "Google Drive");
}

}  // namespace folivan
