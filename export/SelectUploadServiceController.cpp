/*
 * Lists the services that are enabled and leads to the folder or notebook picker of the one
 * touched. The rows are built anew in viewDidLoad and again before each appearance, so a service
 * signed in or out meanwhile is reflected. A service row goes through openPicker, which packs the
 * category and the Drive service into a request and pushes the picker made for it. "None" needs no
 * picker: it clears the category's target and leaves the screen. The category's identifier has to
 * be set before a row is touched.
 */
#include "export/SelectUploadServiceController.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "export/ServiceMakers.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"
#include "storage/UploadTargetManager.h"
#include "ui/forms/IconTextRow.h"
#include "ui/forms/TableHeader.h"
#include "ui/forms/TableSection.h"

namespace folivan {

using platform::localized;

void SelectUploadServiceController::viewDidLoad() {
    TableController::viewDidLoad();
    setTitle(localized("Select Upload Service"));
    navigationItem().setBackBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Back"), platform::BarButtonItem::Style::Plain, platform::BarButtonItem::Action()));
    rebuild();
}

void SelectUploadServiceController::viewWillAppear(bool animated) {
    TableController::viewWillAppear(animated);
    rebuild();
}

void SelectUploadServiceController::viewDidAppear(bool animated) {
    TableController::viewDidAppear(animated);
    // A picker shown on top may have left the toolbar visible; this screen has no use for it.
    if (auto navigation = navigationController()) navigation->setToolbarHidden(true);
}

void SelectUploadServiceController::rebuild() {
    // The sections have to be replaced before the table reloads, or it would show the old rows.
    buildTableContents();
    setPaths();
    if (auto table = this->table()) table->reloadData();
}

void SelectUploadServiceController::buildTableContents() {
    // Needs the controller to be owned by a shared pointer already, so this cannot run from a
    // constructor.
    auto self = std::static_pointer_cast<SelectUploadServiceController>(shared_from_this());
    TableSection::Rows rows;
    auto add = [&](bool shown, const std::string& name, std::int32_t type,
                   void (SelectUploadServiceController::*action)()) {
        if (!shown) return;
        // Not every type has to have an icon; without a name the row gets a null image and shows
        // its text.
        auto icon = UploadTargetManager::serviceIconFor(type);
        auto row = IconTextRow::rowWithIcon(icon ? platform::BundleImage::named(*icon) : nullptr, name);
        row->whenChangedCallTarget(self, action);
        rows.push_back(row);
    };
    // Shown whatever is signed in, so an automatic target can still be removed after its service
    // was signed out.
    add(true, localized("None"), 0, &SelectUploadServiceController::actionNoTarget);
    add(Settings::isDropboxEnabled(), "Dropbox", UploadTypeDropbox,
        &SelectUploadServiceController::actionOpenDropboxFolders);
    add(Settings::isEvernoteEnabled(), "Evernote", UploadTypeEvernote,
        &SelectUploadServiceController::actionOpenEvernoteNotebooks);
    add(Settings::isGoogleDriveEnabled(), "Google Drive", UploadTypeGoogleDrive,
        &SelectUploadServiceController::actionUploadToGoogleDrive);
    add(Settings::isWebDavEnabled(), "WebDAV", UploadTypeWebDAV,
        &SelectUploadServiceController::actionUploadToWebDAV);
    auto section = TableSection::sectionWithRows(std::move(rows));
    section->setHeader(TableHeader::headerWithTitle(std::nullopt));
    setTableSections({ section });
}

void SelectUploadServiceController::actionNoTarget() {
    // A category that no longer exists is passed over, and the screen closes all the same.
    if (auto preset = PresetManager::instance().presetForCategoryUUID(m_presetUUID))
        preset->setAutomaticTarget(nullptr);
    std::weak_ptr<platform::ViewController> weakSelf = weak_from_this();
    // Popped on a later turn of the main queue, after the row's own callback has returned. The
    // weak pointer covers a screen that has gone by then.
    platform::DispatchQueue::main().async([weakSelf] {
        auto self = weakSelf.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        if (navigation) navigation->popViewController(true);
    });
}

void SelectUploadServiceController::openPicker(std::int32_t uploadType) {
    PickerRequest request;
    request.mode = PickerRequest::Mode::Category;
    request.presetUUID = m_presetUUID;
    // Passed along for each type of service, and null unless the settings screen supplied one.
    request.driveService = m_driveService;
    auto picker = ServiceMakers::makePicker(uploadType, request);
    auto navigation = navigationController();
    // If no picker could be made, the touch has no effect and the screen stays as it is.
    if (picker && navigation) navigation->pushViewController(picker, true);
}

void SelectUploadServiceController::actionOpenDropboxFolders() { openPicker(UploadTypeDropbox); }
void SelectUploadServiceController::actionOpenEvernoteNotebooks() { openPicker(UploadTypeEvernote); }

void SelectUploadServiceController::actionUploadToGoogleDrive() {
    KES_LOG("Upload to Google Drive");
    openPicker(UploadTypeGoogleDrive);
}

void SelectUploadServiceController::actionUploadToWebDAV() {
    KES_LOG("Upload to WebDAV");
    openPicker(UploadTypeWebDAV);
}

}  // namespace folivan
