/*
 * Shows one Dropbox folder per controller and goes deeper by pushing another controller of the
 * same class. Loading the view requests the listing; the answer fills the list of subfolder names,
 * enables the buttons and reloads the table, which reads its rows from that list. A folder made
 * through the form leads to the same request again, so both paths end in loadedMetadata. The
 * hidden state of the loading label doubles as the sign that a listing has arrived.
 */
#include "export/Dropbox/DropboxFileSystemViewController.h"

#include "core/Log.h"
#include "export/Dropbox/DropboxCreateFolderViewController.h"
#include "export/ServiceMakers.h"
#include "export/webdav/WebDAVSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/services/DropboxSession.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/NavigationController.h"
#include "storage/UploadTarget.h"
#include "ui/forms/BannerAlertController.h"

namespace folivan {
namespace {

// The grey-blue behind grouped tables.
const platform::Color groupedTableBackground{ 0.77, 0.8, 0.85, 1 };

}  // namespace

// The maker runs for each request, so every opening starts with a fresh picker at the root, and
// the request itself is passed on through setMode.
void DropboxFileSystemViewController::installMaker() {
    ServiceMakers::setPickerMaker(UploadTypeDropbox, [](const PickerRequest& request) {
        auto picker = init();
        picker->setCurrentPath("/");
        picker->setTitle(platform::localized("Dropbox"));
        picker->setMode(request);
        return std::static_pointer_cast<platform::ViewController>(picker);
    });
}

std::string DropboxFileSystemViewController::loadingText() const {
    return platform::localized("Loading Dropbox folders...");
}

// The delegate pointer comes from shared_from_this, so the level must already be owned by a shared
// pointer; this is why the client is made on first use and not in a constructor.
platform::DropboxRestClient& DropboxFileSystemViewController::client() {
    if (!m_client) {
        auto self = std::dynamic_pointer_cast<DropboxFileSystemViewController>(shared_from_this());
        m_client = std::make_shared<platform::DropboxRestClient>(
            std::static_pointer_cast<platform::DropboxRestClientDelegate>(self));
    }
    return *m_client;
}

void DropboxFileSystemViewController::viewDidLoad() {
    FolderPickerView::viewDidLoad();
    view()->setBackgroundColor(groupedTableBackground);
    // The answer touches the add button, which is made further down, so it must not be delivered
    // inside this call.
    client().loadMetadata(m_currentPath);
    m_files.clear();

    m_noSubfoldersLabel = std::make_shared<platform::Label>(platform::Rect(0, 0, 290, 44));
    m_noSubfoldersLabel->setTextColor(platform::Color::white());
    m_noSubfoldersLabel->setBackgroundColor(platform::Color::clear());
    m_noSubfoldersLabel->setTextAlignment(platform::TextAlignment::Center);
    m_noSubfoldersLabel->setAdjustsFontSizeToFitWidth(true);
    m_noSubfoldersLabel->setAutoresizingMask(platform::View::FlexibleLeftMargin |
                                             platform::View::FlexibleRightMargin);
    m_noSubfoldersLabel->setText(
        platform::format(platform::localized("There's no subfolders for %@"), title()));

    m_addFolderButton = std::make_shared<platform::BarButtonItem>(
        platform::BarButtonItem::SystemItem::Add,
        [this](platform::BarButtonItem&) { actionCreateNewFolder(); });
    // Stays disabled until a listing arrives; a failed request leaves it so.
    m_addFolderButton->setEnabled(false);
    navigationItem().setRightBarButtonItem(m_addFolderButton);

    // Without a linked account the loading label becomes a hint and the spinner goes. The label
    // stays visible, so the table does not claim that there are no subfolders.
    if (!platform::DropboxSession::shared().isLinked()) {
        loadingLabel()->setNumberOfLines(3);
        loadingLabel()->setText(
            platform::localized("Link Folivan to Dropbox before you can upload. You can do it the settings"));
        loadingSpinner()->removeFromSuperview();
    }
}

void DropboxFileSystemViewController::viewDidAppear(bool animated) {
    FolderPickerView::viewDidAppear(animated);
    if (auto navigation = navigationController()) navigation->setToolbarHidden(false, false);
    tableView()->reloadData();
}

// Besides counting, this shows or removes the "no subfolders" label, so each reload brings it up
// to date. An empty list counts as a result only once the loading label is hidden: before the
// answer there are 0 rows and no message, after an empty answer 0 rows with the message, and after
// an answer with three folders 3 rows without it.
int DropboxFileSystemViewController::numberOfRows(platform::TableView&, int) {
    if (m_files.empty() && loadingLabel()->isHidden()) {
        m_noSubfoldersLabel->setFrame(loadingLabel()->frame());
        view()->addSubview(m_noSubfoldersLabel);
        m_noSubfoldersLabel->setHidden(false);
    } else {
        m_noSubfoldersLabel->removeFromSuperview();
    }
    return int(m_files.size());
}

std::shared_ptr<platform::TableViewCell> DropboxFileSystemViewController::cellForRow(
    platform::TableView& table, const platform::IndexPath& path) {
    return folderCell(table, "FileSystemCell", m_files.at(size_t(path.row)));
}

// The new level gets the same document and preset ids, so a destination chosen at any depth
// applies to what the picker was opened for. It makes its own client and loads its own listing.
void DropboxFileSystemViewController::didSelectRow(platform::TableView&, const platform::IndexPath& path) {
    const std::string& name = m_files.at(size_t(path.row));
    auto next = init();
    next->setCurrentPath(WebDAVSession::appendPathComponent(m_currentPath, name));
    next->setDocumentUUID(documentUUID());
    next->setPresetUUID(presetUUID());
    next->setTitle(name);
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}

void DropboxFileSystemViewController::actionSetFolderForPreset() {
    KES_LOG("Folder %@ selected", m_currentPath);
    // The destination is the folder this level shows, not a row in it; tapping a row only goes
    // deeper.
    chooseDestination({ m_currentPath }, UploadTypeDropbox, "Manual Dropbox", "Dropbox");
}

void DropboxFileSystemViewController::actionCreateNewFolder() {
    auto form = DropboxCreateFolderViewController::init();
    form->setCurrentPath(m_currentPath);
    // Called for its side effect: it makes sure m_client exists. Otherwise the form could receive
    // an empty weak pointer and Create would send nothing.
    client();
    form->setClient(m_client);
    form->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presentViewController(form, true);
}

void DropboxFileSystemViewController::loadedMetadata(platform::DropboxRestClient&,
                                                     const platform::DropboxMetadata& metadata) {
    // Hiding has to come before the reload below, because numberOfRows tests it; removing the
    // label from the view alone would not bring up the empty message.
    loadingLabel()->setHidden(true);
    loadingLabel()->removeFromSuperview();
    loadingSpinner()->setHidden(true);
    loadingSpinner()->removeFromSuperview();
    // Cleared first because a refresh after creating a folder comes through here too and would
    // otherwise list every name twice. Plain files are left out and the order is kept: a folder
    // "Work", a file "a.pdf" and a folder "Home" give the rows "Work" and "Home".
    m_files.clear();
    if (metadata.isDirectory) {
        for (const auto& entry : metadata.contents)
            if (entry.isDirectory) m_files.push_back(entry.filename);
    }
    selectUploadFolderButton()->setEnabled(true);
    m_addFolderButton->setEnabled(true);
    tableView()->reloadData();
}

void DropboxFileSystemViewController::loadMetadataFailedWithError(platform::DropboxRestClient&,
                                                                  const std::string& error) {
    platform::Console::write(platform::format("Error loading metadata: %@", error));
    // With no linked account the hint from viewDidLoad already explains the empty table, so the
    // banner about the connection is left out.
    if (!platform::DropboxSession::shared().isLinked()) return;
    auto banner = std::make_shared<BannerAlertController>();
    banner->setDuration(5.0);
    banner->setIcon(platform::BundleImage::named("dropbox"));
    banner->setMessage(platform::localized("Loading Dropbox folders failed. Check your internet connection"));
    banner->displayAnimated(true);
}

void DropboxFileSystemViewController::createdFolder(platform::DropboxRestClient&,
                                                    const platform::DropboxMetadata& folder) {
    KES_LOG("Successfully created folder: %@", folder.path);
    // Asks for the whole level again instead of adding the name locally, so the rows match what
    // the service reports.
    client().loadMetadata(m_currentPath);
}

void DropboxFileSystemViewController::createFolderFailedWithError(platform::DropboxRestClient&,
                                                                  const std::string& error) {
    KES_LOG("Failed to create folder: %@", error);
}

}  // namespace folivan
