/*
 * Builds the settings form from the stored settings and the state of the upload services, and
 * turns taps on its rows into changes of that state. The Google Drive authorisation is read once
 * at load, before the first build, because the rows depend on it. After that the whole form is
 * made anew on each appearance and whenever a service is signed in or out. Signing out of
 * Evernote, Dropbox or Google Drive also removes the automatic upload targets of that service.
 * Sign-ins end later, in callbacks that hold the screen weakly.
 */
#include "library/SettingsViewController.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "export/SelectUploadServiceController.h"
#include "export/webdav/WebDAVConfigurationViewController.h"
#include "library/ResyncCloudWarningViewController.h"
#include "library/SupportRequest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/DropboxSession.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/NavigationController.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/OnOffSwitchCell.h"
#include "ui/forms/TableHeader.h"
#include "ui/forms/TableSection.h"
#include "ui/forms/TextSelectionRowWithIcon.h"

namespace folivan {

using platform::localized;

SettingsViewController::SettingsViewController(SettingsNeighbours neighbours)
    : m_neighbours(std::move(neighbours)) {}

SettingsViewController::~SettingsViewController() {
    // The observer's closure holds a plain this, so it must not outlive the screen, even if
    // viewWillDisappear() was not called before the end.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void SettingsViewController::viewDidLoad() {
    TableController::viewDidLoad();
    setTitle(localized("Settings"));
    // The button belongs to the screen's own navigation item, so the closure takes a plain this; a
    // shared pointer would let the screen keep itself alive.
    navigationItem().setLeftBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Close"), platform::BarButtonItem::Style::Bordered,
        [this](platform::BarButtonItem&) { actionDismissModal(); }));
    if (auto& drive = m_neighbours.drive) {
        m_driveService = drive->service();
        // The stored flag is overwritten with what the client finds: if the authorisation is no
        // longer valid, an earlier true becomes false. This has to come before rebuild(), which
        // reads the flag. Without a client the flag stays as it was.
        Settings::setIsGoogleDriveEnabled(drive->restoreAuthorisation());
    }
    rebuild();
}

void SettingsViewController::viewWillAppear(bool animated) {
    // Added at each appearance and removed at each disappearance, so the screen is not registered
    // twice. A link completed while it was hidden is picked up by the rebuild below.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, dropboxLinkedNotification, nullptr, [this](const platform::Notification&) { dropboxLinked(); });
    // A screen pushed from here may have changed an upload target or the WebDAV account, so the
    // rows are read afresh on the way back.
    rebuild();
    TableController::viewWillAppear(animated);
}

void SettingsViewController::viewDidAppear(bool animated) {
    TableController::viewDidAppear(animated);
    if (auto navigation = navigationController()) navigation->setToolbarHidden(true);
}

void SettingsViewController::viewWillDisappear(bool animated) {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    TableController::viewWillDisappear(animated);
}

// The order counts: new sections, then their paths, then the reload that shows them. Before the
// table exists only the sections are prepared. The row objects are replaced each time, so changes
// made to an old row do not carry over.
void SettingsViewController::rebuild() {
    buildTableContents();
    setPaths();
    if (auto shown = table()) shown->reloadData();
}

// Decides whether the automatic upload section is shown at all; one service out of the four is
// enough.
bool SettingsViewController::anyServiceSignedIn() const {
    return Settings::isEvernoteEnabled() || platform::DropboxSession::shared().isLinked() ||
           Settings::isGoogleDriveEnabled() || Settings::isWebDavEnabled();
}

void SettingsViewController::buildTableContents() {
    auto self = std::static_pointer_cast<SettingsViewController>(shared_from_this());
    Sections sections;
    // Appends to the list at once, so the order of the calls below is the order on the screen. The
    // header is passed untranslated and localized here, while row labels arrive already localized.
    auto section = [&](const std::string& header, TableSection::Rows rows) {
        auto made = TableSection::sectionWithRows(std::move(rows));
        made->setHeader(TableHeader::headerWithTitle(localized(header)));
        sections.push_back(made);
    };

    auto cloud = OnOffSwitchCell::cellWithLabel(localized("Upload automatically"));
    cloud->setIsOn(Settings::saveToCloud());
    cloud->whenChangedCallTarget(self, &SettingsViewController::actionCloudSwitchTapped);
    section("iCloud settings", { cloud });

    if (anyServiceSignedIn()) {
        TableSection::Rows rows;
        auto& presets = PresetManager::instance();
        for (int index = 0; index < presets.presetCount(); ++index) {
            auto category = presets.presetAt(index);
            // The default preset gets no row, and an index without a preset is passed over, so row
            // positions and preset indexes can differ.
            if (!category || category->uuid() == presets.defaultPreset()->uuid()) continue;
            auto target = category->automaticTarget();
            auto iconName = target ? target->serviceIcon() : std::nullopt;
            auto icon = iconName ? platform::BundleImage::named(*iconName) : nullptr;
            std::shared_ptr<TextSelectionRow> row;
            // The plain row serves three cases: no target, a target without an icon name, and an
            // icon name for which no image is found.
            if (icon)
                row = TextSelectionRowWithIcon::rowWithLabel(category->pluralName(), icon);
            else
                row = TextSelectionRow::rowWithLabel(category->pluralName());
            row->setPlaceHolderText(localized("Do not upload"));
            if (target) {
                // A Google Drive target with several paths shows the second one. With paths "a"
                // and "b", Drive shows "b" and any other service "a"; a target without a path
                // shows an empty value. Without a target no value is set, which leaves the
                // placeholder.
                bool second = target->uploadType() == UploadTypeGoogleDrive && target->paths().size() > 1;
                row->setValue(second ? target->paths()[1] : target->firstPath().value_or(""));
            }
            // The tag is the preset's index, not the row's position: if the default preset is at
            // index 0, the first row carries tag 1, and actionSelectUploadTarget() looks up preset
            // 1.
            row->setTag(index);
            row->whenChangedCallTarget(self, &SettingsViewController::actionSelectUploadTarget);
            rows.push_back(row);
        }
        section("Automatic upload settings", std::move(rows));
    }

    // Wraps an action of this screen in a navigation row. The row passes itself to the action,
    // which is why the actions take a TableRow.
    auto navigationRow = [&](const std::string& label, int tag,
                             void (SettingsViewController::*action)(TableRow&)) {
        auto row = NavigationCell::cellWithImage(std::nullopt, label, tag);
        row->whenChangedCallTarget(self, action);
        return row;
    };
    // The client's own answer goes first; the stored flag only stands in when no client was handed
    // over. The label then names what a tap would do, so a signed-in account reads as a log out.
    bool evernote =
        m_neighbours.evernote ? m_neighbours.evernote->isSignedIn() : Settings::isEvernoteEnabled();
    section("Services",
            { navigationRow(localized(evernote ? "Log out from Evernote" : "Log in to Evernote"), 0,
                            &SettingsViewController::actionLoginToEvernote),
              navigationRow(localized(platform::DropboxSession::shared().isLinked() ? "Unlink from Dropbox"
                                                                                    : "Link Dropbox account"),
                            1, &SettingsViewController::actionLinkToDropbox),
              navigationRow(localized(Settings::isGoogleDriveEnabled() ? "Log out from Google Drive"
                                                                       : "Log in to Google Drive"),
                            2, &SettingsViewController::actionLoginToGoogleDrive),
              navigationRow(localized("WebDAV account"), 3,
                            &SettingsViewController::actionOpenWebDAVConfiguration) });

    auto ocr = OnOffSwitchCell::cellWithLabel(localized("Include OCR data"));
    // The setting is stored as an exclusion while the switch offers inclusion, so the value is
    // turned round here and again in actionIncludeOCRToPDFs(). Changing one without the other
    // would make the switch show the opposite of what it stores.
    ocr->setIsOn(!Settings::exludeOCRDataFromPDF());
    ocr->whenChangedCallTarget(self, &SettingsViewController::actionIncludeOCRToPDFs);
    section("PDF settings", { ocr });

    TableSection::Rows support{ navigationRow(localized("Contact us"), contactTag,
                                              &SettingsViewController::actionOpenSupport) };
    // The resynchronization row is offered only while iCloud is available.
    if (Settings::isCloudAvailable())
        support.push_back(navigationRow(localized("Force iCloud resynchronization"), resyncTag,
                                        &SettingsViewController::actionShowResyncCloud));
    section("Support", std::move(support));
    setTableSections(std::move(sections));
}

void SettingsViewController::actionCloudSwitchTapped(TableRow& row) {
    KES_LOG("iCloud switch tapped");
    // The cast is unchecked: this action may only be attached to a switch row, as
    // buildTableContents() does.
    auto& toggle = static_cast<OnOffSwitchCell&>(row);
    if (!Settings::isCloudAvailable()) {
        m_cloudAlert = std::make_shared<platform::AlertView>(
            "Folivan",
            // This desktop has no Settings app: say where its iCloud comes from.
            localized("Please enable iCloud documents and data in Settings app first") + "\n" +
                localized("Here iCloud is the folder that icloud_container names in configuration.plist."),
            std::weak_ptr<platform::AlertViewDelegate>(), localized("Ok"), std::vector<std::string>{});
        m_cloudAlert->show();
        // Turned back before the switch is read below, so false is stored when iCloud is
        // unavailable, whatever the user tapped.
        toggle.setIsOn(false);
    }
    Settings::setSaveToCloud(toggle.isOn());
}

void SettingsViewController::actionSelectUploadTarget(TableRow& row) {
    // The tag was set when the form was built, so the lookup can come back empty if the presets
    // have changed since; the tap then does nothing.
    auto category = PresetManager::instance().presetAt(row.tag());
    auto navigation = navigationController();
    if (!category || !navigation) return;
    auto chooser = std::make_shared<SelectUploadServiceController>();
    // The chooser gets the preset's UUID rather than its index, so it does not depend on the order
    // of the presets. The Drive service is null when there is no Drive client.
    chooser->setPresetUUID(category->uuid());
    chooser->setDriveService(m_driveService);
    navigation->pushViewController(chooser, true);
}

void SettingsViewController::actionLoginToEvernote(TableRow& row) {
    // Takes the highlight off at once, since a sign-in may last a while before the form is
    // rebuilt.
    if (auto shown = table(); shown && row.path()) shown->deselectRow(*row.path(), true);
    auto& evernote = m_neighbours.evernote;
    if (!evernote) return;
    if (evernote->isSignedIn()) {
        evernote->signOut();
        PresetManager::instance().removeAutomaticPresetTargetsOfType(UploadTypeEvernote);
        rebuild();
        return;
    }
    // The sign-in can end after the screen has been closed; the weak pointer lets the callback
    // notice that and stop.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    evernote->signIn(*this, [weak](const std::string& error) {
        auto self = std::static_pointer_cast<SettingsViewController>(weak.lock());
        if (!self) return;
        // The form is rebuilt whatever the outcome. On success the error is empty, and
        // showSignInFailure() then shows nothing.
        self->rebuild();
        self->showSignInFailure("Evernote", error);
    });
}

void SettingsViewController::actionLinkToDropbox(TableRow& row) {
    auto& dropbox = platform::DropboxSession::shared();
    if (dropbox.isLinked()) {
        dropbox.unlinkAll();
        KES_LOG("Unlinking to dropbox");
        PresetManager::instance().removeAutomaticPresetTargetsOfType(UploadTypeDropbox);
        if (auto* cell = dynamic_cast<NavigationCell*>(&row))
            cell->setLabel(localized("Link Dropbox account"));
    } else {
        KES_LOG("Linking to dropbox");
        // This callback reports failures only. A successful link arrives as a notification, which
        // leads to dropboxLinked() and a rebuild.
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        if (m_neighbours.linkDropbox)
            m_neighbours.linkDropbox(*this, [weak](const std::string& error) {
                if (auto self = std::static_pointer_cast<SettingsViewController>(weak.lock()))
                    self->showSignInFailure("Dropbox", error);
            });
    }
    // Runs right after the link is started, not when it is finished. After an unlink it brings the
    // upload section up to date, dropping it when no service is left.
    rebuild();
}

void SettingsViewController::dropboxLinked() {
    KES_LOG("Dropbox linked and setting up...");
    rebuild();
}

void SettingsViewController::actionLoginToGoogleDrive(TableRow&) {
    KES_LOG("Google log in initiated");
    auto& drive = m_neighbours.drive;
    if (!drive) return;
    // Logging out takes both an authoriser in the client and the stored flag. If either is
    // missing, for example an authoriser with the flag at false, the tap starts a sign-in instead.
    if (drive->hasAuthoriser() && Settings::isGoogleDriveEnabled()) {
        KES_LOG("Google Drive - Do log out");
        // The client drops its in-memory authoriser too, so the destination chooser never gets a revoked one.
        if (drive->removeAuthorisation()) KES_LOG("Google Drive - Log out successfully");
        // The flag and the upload targets are cleared whatever removeAuthorisation() returned; its
        // result only decides the log line.
        Settings::setIsGoogleDriveEnabled(false);
        PresetManager::instance().removeAutomaticPresetTargetsOfType(UploadTypeGoogleDrive);
        rebuild();
        return;
    }
    KES_LOG("Google Drive - Do log in");
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto screen = drive->signInScreen([weak](const std::optional<std::string>& error) {
        if (error) {
            platform::Console::write("Error: " + *error);
            if (auto self = std::static_pointer_cast<SettingsViewController>(weak.lock()))
                self->showSignInFailure("Google Drive", *error);
            return;
        }
        // Set before the screen is looked up, so a completed sign-in counts even if the settings
        // have been closed meanwhile. Only the rebuild needs the screen.
        Settings::setIsGoogleDriveEnabled(true);
        if (auto self = std::static_pointer_cast<SettingsViewController>(weak.lock())) self->rebuild();
    });
    // The client may return no screen, in which case nothing is pushed.
    if (auto navigation = navigationController(); screen && navigation)
        navigation->pushViewController(screen, true);
}

void SettingsViewController::actionOpenWebDAVConfiguration(TableRow&) {
    KES_LOG("Open webdav configuration view");
    if (auto navigation = navigationController())
        navigation->pushViewController(WebDAVConfigurationViewController::init(), true);
}

void SettingsViewController::actionIncludeOCRToPDFs(TableRow& row) {
    bool exclude = !static_cast<OnOffSwitchCell&>(row).isOn();
    KES_LOG("OCR to pdf switch - setting value to %d", exclude ? 1 : 0);
    Settings::setExcludeOCRDataFromPDF(exclude);
}

void SettingsViewController::actionOpenSupport(TableRow&) {
    platform::Console::write("Open support email view of email configured. Otherwise open safari");
    SupportRequest::open(*this, SupportRequest::settingsAddressKey);
}

void SettingsViewController::actionShowResyncCloud(TableRow&) {
    // The exit function is passed on as it is and may be empty; the warning screen checks it
    // before calling.
    if (auto navigation = navigationController())
        navigation->pushViewController(
            std::make_shared<ResyncCloudWarningViewController>(m_neighbours.exitOnBackgrounding), true);
}

void SettingsViewController::actionDismissModal() { dismissViewController(true); }

// The texts "cancelled" and "timed out" are compared exactly, so the sign-in clients have to use
// these spellings. For Dropbox, "timed out" gives the title "Dropbox sign-in failed" above the
// localized timeout sentence; any other reason is shown word for word, untranslated.
void SettingsViewController::showSignInFailure(const std::string& service, const std::string& error) {
    // A sign-in the user cancelled needs no word; every other end without an account is told.
    if (error.empty() || error == "cancelled") return;
    const std::string reason = error == "timed out" ? localized("The sign-in timed out.") : error;
    m_failureAlert = std::make_shared<platform::AlertView>(
        platform::format(localized("%@ sign-in failed"), service), reason,
        std::weak_ptr<platform::AlertViewDelegate>(), localized("Ok"), std::vector<std::string>());
    m_failureAlert->show();
}

}  // namespace folivan
