/*
 * Builds the export menu's rows from what it was given (text, a document or a page) and runs the
 * action of the touched row. Most actions check mail or printer, let whenPagesProcessed wait for
 * the pages and then look the records up again. PDFs for mail and print are written on a global
 * queue and handed back to the main queue, where alerts and controllers are shown; an "open in"
 * file is written once an application is picked. Temporary files live in an ExportFolder, which
 * must be held until its last reader is done. Upload rows push a destination picker instead.
 */
#include "export/SendMenu.h"

#include <algorithm>
#include <filesystem>

#include "core/Log.h"
#include "core/Settings.h"
#include "export/ExportFolder.h"
#include "export/ReadyPagesWait.h"
#include "export/ServiceMakers.h"
#include "pdf/PDFobj.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/services/PrintInteractionController.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/DisclosureArrowView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "storage/UploadTarget.h"
#include "storage/UploadTargetManager.h"
#include "ui/forms/BackgroundImage.h"
#include "ui/forms/BannerAlertController.h"
#include "ui/forms/ModTableCell.h"

namespace folivan {

using platform::localized;

namespace {

constexpr const char* kSentFrom = "Sent from Folivan";

std::shared_ptr<const platform::Image> serviceIcon(std::int32_t type) {
    auto name = UploadTargetManager::serviceIconFor(type);
    return name ? platform::BundleImage::named(*name) : nullptr;
}

}  // namespace

// Needs a menu that a shared pointer already owns, so it cannot be used in a constructor or
// destructor.
std::shared_ptr<SendMenu> SendMenu::self() { return std::static_pointer_cast<SendMenu>(shared_from_this()); }

// On a tablet the menu closes itself once mail, print or "open in" is finished; elsewhere it stays
// up for another export.
bool SendMenu::isTablet() {
    return platform::DeviceProfile::current().idiom == platform::DeviceProfile::Idiom::Tablet;
}

void SendMenu::viewDidLoad() {
    TableViewController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    // buildButtons appends, so loading the view a second time would otherwise double the rows.
    m_buttons.clear();
    updateBackground();
    tableView()->setSeparatorStyle(platform::TableView::SeparatorStyle::SingleLineEtched);
    tableView()->setSeparatorColor(platform::Color::lightGray());
    KES_LOG("Displaying send menu for doc %@ / page %@", m_documentUUID.value_or(""),
            m_pageUUID.value_or(""));
    buildButtons();
    // Text is sent from memory and needs no page files, so nothing is downloaded for it.
    if (!m_ocrText) {
        // The page files may still be in iCloud only.
        auto records = resolveRecords();
        // Given a document, all its pages are fetched; given just a page, that page alone,
        // although its document is resolved too.
        if (m_documentUUID && records.document) {
            for (const auto& page : records.document->pages()) {
                // The page gets the store in which its document was found before its download
                // starts.
                page->setStore(records.document->store());
                page->startDownloadAll();
            }
        } else if (records.page) {
            records.page->startDownloadAll();
        }
    }
    // A page takes precedence over a document, as in resolveRecords. A document that cannot be
    // found is titled with a count of 0.
    if (m_pageUUID) {
        setTitle(localized("Export Page"));
    } else if (m_documentUUID) {
        auto document = DocumentStore::documentForUUIDInAnyStore(*m_documentUUID);
        int count = document ? static_cast<int>(document->pages().size()) : 0;
        setTitle(platform::format(localized("Export Pages (%d)"), count));
    }
    std::weak_ptr<SendMenu> weakSelf = self();
    // The button's action holds the menu weakly, so the menu's own bar item does not keep it
    // alive.
    navigationItem().setLeftBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Close"), platform::BarButtonItem::Style::Bordered, [weakSelf](platform::BarButtonItem&) {
            if (auto menu = weakSelf.lock()) menu->actionDismissModal();
        }));
}

// Back from a destination picker, which showed the toolbar for its own button.
void SendMenu::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setToolbarHidden(true, animated);
}

// Adds the rows in ascending order of section, on which numberOfSections and getRealIndex rely: a
// new row has to go next to the others of its section. The numbers group the rows: 0 mail, 1
// camera roll, 2 uploads, 3 "open in", 4 print. Text without a document or page gives three rows,
// in sections 0, 3 and 4.
void SendMenu::buildButtons() {
    auto add = [&](bool condition, const std::string& name, SendMenuButton::Method method, int section,
                   std::int32_t iconType = 0) {
        if (!condition) return;
        auto button = SendMenuButton::menuButtonWithName(name, std::move(method), section);
        // Type 0 stands for no icon.
        if (iconType) button->setIcon(serviceIcon(iconType));
        m_buttons.push_back(button);
    };
    bool text = m_ocrText.has_value(), document = m_documentUUID.has_value();
    // Uploads work on a stored document, so text that comes without a document or page gets no
    // upload rows.
    bool uploadable = m_documentUUID || m_pageUUID;
    std::string uploadFormat = localized("Upload to %@");
    add(
        text, localized("E-Mail as Text"), [](SendMenu& m, SendMenuButton&) { m.emailAsTextButton(); }, 0);
    add(
        !text, localized("E-Mail as PDF"), [](SendMenu& m, SendMenuButton&) { m.emailAsPdfButton(); }, 0);
    add(
        !text, localized("E-Mail as protected PDF"),
        [](SendMenu& m, SendMenuButton&) { m.emailAsPassPdfButton(); }, 0);
    add(
        !text && document, localized("E-Mail as JPEGs"),
        [](SendMenu& m, SendMenuButton&) { m.emailAsJpegButton(); }, 0);
    add(
        !text && !document, localized("E-Mail as JPEG"),
        [](SendMenu& m, SendMenuButton&) { m.emailAsJpegButton(); }, 0);
    // Offered for a single page, never for a whole document, so section 1 is often empty and has
    // to be closed up below.
    add(
        !text && !document, localized("Save to Camera Roll"),
        [](SendMenu& m, SendMenuButton&) { m.saveToCameraRollButton(); }, 1);
    add(
        uploadable && Settings::isEvernoteEnabled(), platform::format(uploadFormat, std::string("Evernote")),
        [](SendMenu& m, SendMenuButton& b) { m.uploadToEvenote(b); }, 2, UploadTypeEvernote);
    add(
        uploadable && Settings::isDropboxEnabled(), platform::format(uploadFormat, std::string("Dropbox")),
        [](SendMenu& m, SendMenuButton& b) { m.uploadToDropbox(b); }, 2, UploadTypeDropbox);
    add(
        uploadable && Settings::isGoogleDriveEnabled(),
        platform::format(uploadFormat, std::string("Google Drive")),
        [](SendMenu& m, SendMenuButton& b) { m.uploadToGoogleDrive(b); }, 2, UploadTypeGoogleDrive);
    add(
        uploadable && Settings::isWebDavEnabled(), platform::format(uploadFormat, std::string("WebDAV")),
        [](SendMenu& m, SendMenuButton& b) { m.uploadToWebDAV(b); }, 2, UploadTypeWebDAV);
    add(
        text, localized("Open in (TXT)"), [](SendMenu& m, SendMenuButton&) { m.openInTxtButton(); }, 3);
    add(
        !text, localized("Open in (PDF)"), [](SendMenu& m, SendMenuButton&) { m.openInPdfButton(); }, 3);
    add(
        !text && !document, localized("Open in (JPEG)"),
        [](SendMenu& m, SendMenuButton&) { m.openInJpegButton(); }, 3);
    add(
        text, localized("Print (Text only)"), [](SendMenu& m, SendMenuButton&) { m.printTextButton(); }, 4);
    add(
        !text, localized("Print"), [](SendMenu& m, SendMenuButton&) { m.printButton(); }, 4);
}

void SendMenu::updateBackground() {
    tableView()->setBackgroundView(
        std::make_shared<platform::ImageView>(kes_background_image_for_orientation(interfaceOrientation())));
}

void SendMenu::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) { updateBackground(); }

// The menu is presented inside its navigation controller, which is what leaves.
void SendMenu::actionDismissModal() {
    if (auto navigation = navigationController()) {
        navigation->dismissViewController(true);
    } else {
        dismissViewController(true);
    }
}

// Leaves after a finished action. The "open in" menu goes first, with its delegate cleared, so
// that it cannot call back into a menu that is on its way out.
void SendMenu::dismissMe() {
    closeInteractionController();
    actionDismissModal();
}

// Sections: only the logical sections that have rows are shown, in order.
int SendMenu::numberOfSections(platform::TableView&) {
    // Section 0 has a row in both the text and the page case, so the count starts at 1 and grows
    // each time the section number rises. With rows in 0, 3 and 4 the result is 3. Rows out of
    // order would be counted wrongly.
    int count = 1, highest = 0;
    for (const auto& button : m_buttons) {
        if (button->section() > highest) {
            highest = button->section();
            ++count;
        }
    }
    return count;
}

// Turns a logical section into the one shown, by subtracting the empty sections below it. With
// rows in 0, 3 and 4, sections 1 and 2 are empty, so 3 becomes 1 and 4 becomes 2.
int SendMenu::getRealSection(int section) const {
    int empty = 0;
    for (int below = 0; below < section; ++below) {
        bool hasRow = std::any_of(m_buttons.begin(), m_buttons.end(),
                                  [&](const auto& b) { return b->section() == below; });
        if (!hasRow) ++empty;
    }
    return section - empty;
}

// The table asks with a shown section, while the buttons carry logical ones, so each button's
// section is converted before it is compared.
int SendMenu::numberOfRows(platform::TableView&, int section) {
    return static_cast<int>(std::count_if(m_buttons.begin(), m_buttons.end(), [&](const auto& b) {
        return getRealSection(b->section()) == section;
    }));
}

// Finds the first button of the shown section and steps on by the row. For a document with no
// upload service the list is three mail rows, "Open in (PDF)" and "Print": section 1, row 0 skips
// three buttons and yields index 3, section 2 yields index 4. A path beyond the list gives null.
std::shared_ptr<SendMenuButton> SendMenu::getRealIndex(const platform::IndexPath& path) const {
    size_t first = 0;
    // Section 0 begins at index 0, because a mail row is added first in both cases.
    if (path.section != 0) {
        while (first < m_buttons.size() && getRealSection(m_buttons[first]->section()) != path.section)
            ++first;
    }
    size_t index = first + static_cast<size_t>(path.row);
    return index < m_buttons.size() ? m_buttons[index] : nullptr;
}

std::shared_ptr<platform::TableViewCell> SendMenu::cellForRow(platform::TableView& table,
                                                              const platform::IndexPath& path) {
    auto cell = table.dequeueReusableCell("Cell");
    // The arrow is set once, when the cell is made; text, icon and tag differ between rows and are
    // set on each use, as a reused cell still has those of another row.
    if (!cell) {
        cell = std::make_shared<ModTableCell>(platform::TableViewCell::Style::Default, "Cell");
        cell->setAccessoryView(platform::DisclosureArrowView::make(platform::Color::white()));
    }
    auto button = getRealIndex(path);
    if (!button) return cell;
    cell->textLabel()->setText(button->name());
    cell->setAccessoryType(platform::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->imageView().setImage(button->icon());
    cell->textLabel()->setTag(button->tag());
    return cell;
}

void SendMenu::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
    // A row is an action, not a choice that stays: it lights only while it is touched.
    table.deselectRow(path, true);
    // The local pointer keeps the button alive while its action runs, even if the action changes
    // the menu.
    auto button = getRealIndex(path);
    if (button && button->method()) button->method()(*this, *button);
}

// Looks the records up anew on each call, so a caller that has waited sees the present state and
// not the one before the wait. For a page both fields are filled, the document being the page's
// own. Identifiers that are not found leave the fields null, which callers have to allow for.
SendMenu::Records SendMenu::resolveRecords() const {
    Records records;
    if (m_pageUUID) {
        records.page = DocumentStore::pageForUUIDInAnyStore(*m_pageUUID);
        if (records.page) {
            records.document = records.page->document();
            // Puts the document on the same store as the page through which it was reached.
            if (records.document) records.document->setStore(records.page->store());
        }
    } else if (m_documentUUID) {
        records.document = DocumentStore::documentForUUIDInAnyStore(*m_documentUUID);
    }
    return records;
}

std::string SendMenu::exportName(const Records& records) const {
    return records.document ? records.document->exportName() : std::string();
}

bool SendMenu::writePDF(const Records& records, const std::string& path, const std::string& password) {
    // The page has to be asked for first: for a single page the records contain its document too,
    // and the reverse order would export all of it. An empty password means an unprotected file.
    if (records.page) return PDFobj::writePage(*records.page, path, password);
    if (records.document) return PDFobj::writeDocument(*records.document, path, password);
    return false;
}

std::vector<std::shared_ptr<Page>> SendMenu::pagesToSend(const Records& records) const {
    // A page that is not found gives an empty list; it does not fall back to the whole document.
    if (m_pageUUID) return records.page ? std::vector{ records.page } : std::vector<std::shared_ptr<Page>>();
    return records.document ? records.document->sortedPages() : std::vector<std::shared_ptr<Page>>();
}

// Runs the given step on the menu once the pages to send are processed, or reports the page that
// will not be. A caller may bring its own progress alert: on success it stays up and the step has
// to dismiss it, while on failure, or when the menu is gone, it is dismissed here. With null, an
// alert is shown if there is something to wait for. An empty page list counts as processed, so the
// step runs at once.
void SendMenu::whenPagesProcessed(std::shared_ptr<platform::AlertView> progress,
                                  std::function<void(SendMenu&)> then) {
    auto records = resolveRecords();
    auto pages = pagesToSend(records);
    std::vector<std::string> uuids;
    std::vector<int> numbers;
    for (const auto& page : pages) {
        uuids.push_back(page->pageUUID());
        // The wait reports an index into this list, while the person needs the place in the
        // document. Exporting only the third page gives index 0 and numbers[0] == 3, hence "Page 3
        // could not be processed".
        numbers.push_back(ReadyPagesWait::pageNumber(*page));
    }
    struct Wait {
        std::shared_ptr<platform::AlertView> alert;
        bool ownAlert{ false };
        bool ended{ false };
    };
    // Shared by this method and the callback, since the callback may run before start returns or
    // long afterwards.
    auto wait = std::make_shared<Wait>();
    wait->alert = std::move(progress);
    std::weak_ptr<SendMenu> weakSelf = self();
    ReadyPagesWait::start(std::move(uuids), [wait, weakSelf, numbers,
                                             then = std::move(then)](std::optional<size_t> unprocessed) {
        wait->ended = true;
        auto menu = weakSelf.lock();
        // A progress alert the export brought stays up while the export goes on.
        if (wait->alert && (wait->ownAlert || !menu || unprocessed))
            wait->alert->dismissWithClickedButtonIndex(0, true);
        if (!menu) return;
        if (unprocessed) {
            showAlert(localized("Error"),
                      platform::format(localized("Page %d could not be processed, so nothing was exported."),
                                       numbers[*unprocessed]));
            return;
        }
        then(*menu);
    });
    // Only an export that waits says so.
    if (!wait->ended && !wait->alert) {
        wait->alert = showProgressAlert(localized("Processing"));
        wait->ownAlert = true;
    }
}

// Asked first by each mail action, before any waiting or writing; it explains itself to the
// person, so the caller just returns on false.
bool SendMenu::mailIsSetUp() {
    if (platform::MailComposer::canSendMail()) return true;
    // This desktop has no Mail app to configure: say where mail is set up here.
    showAlert(localized("Sorry"),
              localized("Please configure Mail first.") + "\n" +
                  localized("Here mail is set up by mail_outbox and mail_sender in configuration.plist."));
    return false;
}

void SendMenu::showAlert(const std::string& title, const std::string& message) {
    std::make_shared<platform::AlertView>(title, message, std::weak_ptr<platform::AlertViewDelegate>(),
                                          localized("Ok"), std::vector<std::string>())
        ->show();
}

// Has no button, so the person cannot close it: whoever shows it must dismiss it on each way out,
// failures included.
std::shared_ptr<platform::AlertView> SendMenu::showProgressAlert(const std::string& title) {
    auto alert = std::make_shared<platform::AlertView>(title, localized("Please wait"),
                                                       std::weak_ptr<platform::AlertViewDelegate>(),
                                                       std::nullopt, std::vector<std::string>());
    alert->show();
    return alert;
}

void SendMenu::emailAsTextButton() {
    if (!mailIsSetUp()) return;
    auto composer = std::make_shared<platform::MailComposer>();
    composer->setMailComposeDelegate(self());
    // The text is in memory already, so this mail needs neither a wait for pages nor a file.
    composer->setMessageBody(platform::format("%@\n%@", m_ocrText.value_or(""), localized(kSentFrom)), false);
    presentViewController(composer, true);
}

void SendMenu::emailAsPdfButton() {
    if (!mailIsSetUp()) return;
    sendPdfEmailWithPassword(std::nullopt);
}

// Asks for the password and stops; alertViewWillDismissWithButtonIndex carries on with it. The
// alert is kept in m_passwordAlert so that the two delegate methods can tell it from any other.
void SendMenu::emailAsPassPdfButton() {
    if (!mailIsSetUp()) return;
    m_passwordAlert = std::make_shared<platform::AlertView>(
        localized("Folivan"), localized("Enter password for PDF"), self(), localized("Cancel"),
        std::vector<std::string>{ localized("Ok") });
    m_passwordAlert->setAlertViewStyle(platform::AlertView::Style::SecureTextInput);
    m_passwordAlert->show();
    KES_LOG("Email as password pdf pressed");
}

void SendMenu::alertViewWillDismissWithButtonIndex(platform::AlertView& alert, int index) {
    if (&alert != m_passwordAlert.get()) return;
    auto field = alert.textFieldAtIndex(0);
    // Read before the pointer is reset, because this may be the last reference to the alert and
    // its field.
    std::string password = field ? field->text() : std::string();
    m_passwordAlert.reset();
    // Index 0 is "Cancel" and 1 is "Ok"; cancelling sends nothing.
    if (index == 1) sendPdfEmailWithPassword(password);
}

// "Ok" on the password prompt waits for a password: an empty one would send the unprotected file that
// the row promises to protect.
bool SendMenu::alertViewShouldEnableFirstOtherButton(platform::AlertView& alert) {
    if (&alert != m_passwordAlert.get()) return true;
    auto field = alert.textFieldAtIndex(0);
    return field && !field->text().empty();
}

// Prepares the mail, waits for the pages, writes the PDF off the main thread and then presents the
// composer with the file attached. No password means a plain PDF. The composer is made up front
// and travels through the blocks by value, as do the folder, the path and the progress alert.
void SendMenu::sendPdfEmailWithPassword(const std::optional<std::string>& password) {
    KES_LOG("Email as pdf pressed: %@ / %@", m_pageUUID.value_or(""), m_documentUUID.value_or(""));
    auto records = resolveRecords();
    auto composer = std::make_shared<platform::MailComposer>();
    composer->setMailComposeDelegate(self());
    // Held by each block in turn, as the file has to exist until it has been read into the mail.
    // If the wait fails, the step is dropped and the folder with it.
    std::shared_ptr<ExportFolder> folder = ExportFolder::make();
    if (!folder) {
        showAlert(localized("Error"), localized("Failed to create PDF"));
        return;
    }
    std::string name = platform::boundedFileName(exportName(records), ".pdf");
    std::string path = folder->fileNamed(name);
    if (records.document && !records.document->documentName().empty())
        composer->setSubject(records.document->documentName());
    composer->setMessageBody(localized(kSentFrom), false);
    // Shown before the wait and passed to it, so one alert covers both the waiting and the
    // writing.
    auto progress = showProgressAlert(localized("Generating PDF"));
    std::string pw = password.value_or("");
    std::weak_ptr<SendMenu> weakSelf = self();
    whenPagesProcessed(progress, [=](SendMenu& waited) {
        // The pages as they are now that they are processed.
        auto processed = waited.resolveRecords();
        // The person waits behind "Generating PDF": at background priority a busy machine would make the
        // writing wait seconds for the processor.
        platform::DispatchQueue::global().async([=]() mutable {
            bool written = writePDF(processed, path, pw);
            // The folder moves on, so the main queue is its last owner and removes it there.
            platform::DispatchQueue::main().async([=, folder = std::move(folder)]() mutable {
                // Comes before the result is looked at, so the alert goes on success and on
                // failure.
                progress->dismissWithClickedButtonIndex(0, true);
                auto menu = weakSelf.lock();
                if (written) {
                    Settings::incrementStatsCounter(pw.empty() ? "send_email_pdf" : "send_email_pdf_prot");
                    KES_LOG("Presenting email controller");
                    // Reads the whole file into memory, after which the mail no longer depends on
                    // the folder and it can be released.
                    auto data = platform::readFile(path);
                    composer->addAttachmentData(data.value_or(platform::Data()), "application/pdf", name);
                    // If the menu was closed meanwhile there is nothing to present the composer
                    // on, and the mail is dropped.
                    if (menu) menu->presentViewController(composer, true);
                } else {
                    platform::Console::write("pdf generation failed");
                    showAlert(localized("Error"), localized("Failed to create PDF"));
                }
                folder.reset();
            });
        });
    });
}

void SendMenu::emailAsJpegButton() {
    if (!mailIsSetUp()) return;
    KES_LOG("Email as jpeg pressed");
    // Passing null leaves the alert to the wait, which shows one if the pages are not ready yet.
    whenPagesProcessed(nullptr, [](SendMenu& menu) { menu.sendJpegEmail(); });
}

// Encodes the pages one after another on the main thread and attaches each as its own JPEG. Called
// after the wait, so it resolves the records afresh.
void SendMenu::sendJpegEmail() {
    auto composer = std::make_shared<platform::MailComposer>();
    composer->setMailComposeDelegate(self());
    composer->setMessageBody(localized(kSentFrom), false);
    auto records = resolveRecords();
    auto pages = pagesToSend(records);
    if (records.document && !records.document->documentName().empty())
        composer->setSubject(records.document->documentName());
    std::string name = exportName(records);
    int counter = 1;
    for (const auto& page : pages) {
        // A single page keeps the plain name; several are numbered from 1, as in "-1.jpg" and
        // "-2.jpg". The number advances for a page without an image too, so with the second of
        // three missing the attachments end in -1 and -3.
        std::string suffix = pages.size() < 2 ? "" : platform::format("-%d", counter++);
        auto image = page->rotatedProcessedUIImage();
        auto jpeg = image ? platform::JpegCodec::encode(*image, 0.5) : std::nullopt;
        if (jpeg)
            composer->addAttachmentData(*jpeg, "image/jpeg",
                                        platform::boundedFileName(name, suffix + ".jpg"));
    }
    std::weak_ptr<SendMenu> weakSelf = self();
    platform::DispatchQueue::main().async([weakSelf, composer] {
        if (auto menu = weakSelf.lock()) {
            menu->presentViewController(composer, true);
            Settings::incrementStatsCounter("send_email_jpeg");
        }
    });
}

void SendMenu::mailComposeControllerDidFinish(platform::MailComposer&, platform::MailComposeResult result,
                                              const std::optional<std::string>&) {
    KES_LOG("email compose callback");
    if (result == platform::MailComposeResult::Failed)
        showAlert(localized("Sorry"), localized("Could not create new email."));
    // This closes the composer; on a tablet the menu that presented it then leaves as well.
    dismissViewController(true);
    if (isTablet()) dismissMe();
}

void SendMenu::saveToCameraRollButton() {
    KES_LOG("save to camera roll");
    whenPagesProcessed(nullptr, [](SendMenu& menu) {
        // The page is looked up again after the wait and may have been deleted by then.
        auto page = menu.m_pageUUID ? DocumentStore::pageForUUIDInAnyStore(*menu.m_pageUUID) : nullptr;
        auto image = page ? page->rotatedProcessedUIImage() : nullptr;
        if (image) platform::PhotoAlbum::saveImage(*image);
        Settings::incrementStatsCounter("send_save_roll");
        std::weak_ptr<SendMenu> weakSelf = menu.self();
        // The menu leaves on a later turn of the main queue, here on every device. The banner does
        // not belong to the menu and appears even if the menu has already gone.
        platform::DispatchQueue::main().async([weakSelf] {
            if (auto menu = weakSelf.lock()) menu->dismissMe();
            auto banner = std::make_shared<BannerAlertController>();
            banner->setDuration(5);
            banner->setMessage(localized("Image was saved to camera roll"));
            banner->displayAnimated(true);
        });
    });
}

void SendMenu::closeInteractionController() {
    if (!m_interactionController) return;
    // Replaced or closed by the menu itself: its dismissal is no news for the menu.
    m_interactionController->setDelegate({});
    m_interactionController->dismissMenu(false);
    m_interactionController.reset();
    // Released after the controller, whose URL points into this folder.
    m_openInFolder.reset();
}

void SendMenu::openInTxtButton() { openIn("txt"); }
void SendMenu::openInPdfButton() { openIn("pdf"); }
void SendMenu::openInJpegButton() { openIn("jpg"); }

void SendMenu::openIn(const std::string& extension) {
    KES_LOG("Open in pressed");
    // Ends an earlier "open in" menu, so there is never more than one controller and one folder to
    // look after.
    closeInteractionController();
    // The file is written when an application is picked: its pages are processed by then.
    if (extension == "txt") {
        presentOpenInMenu(extension);
    } else {
        whenPagesProcessed(nullptr, [extension](SendMenu& menu) { menu.presentOpenInMenu(extension); });
    }
}

// Shows the choice of applications for a file that does not exist yet: only its path is fixed
// here, and willBeginSendingToApplication writes it. The extension in that path later decides what
// is written.
void SendMenu::presentOpenInMenu(const std::string& extension) {
    auto records = resolveRecords();
    std::string name = exportName(records);
    if (extension == "txt" && (!records.document || (!m_documentUUID && !m_pageUUID)))
        name = "Unnamed text file";
    // Kept as a member because the file is written and read after this method has returned.
    m_openInFolder = ExportFolder::make();
    if (!m_openInFolder) return;
    m_interactionController = platform::DocumentInteractionController::interactionControllerWithURL(
        m_openInFolder->fileNamed(platform::boundedFileName(name, "." + extension)));
    m_interactionController->setDelegate(self());
    if (!m_interactionController->presentOpenInMenu(true)) {
        // Gives up the controller and the folder together, as no application will be picked.
        closeInteractionController();
        showAlert(localized("Sorry"),
                  platform::format(localized("No application on this computer opens %@ files."),
                                   extension == "jpg"   ? "JPEG"
                                   : extension == "pdf" ? "PDF"
                                                        : "text"));
    }
}

// Writes the file at the moment an application is picked. The work is done before returning rather
// than on a queue, because the sending that follows needs the file in place. The kind is taken
// from the path's extension, with its dot: ".pdf", ".txt", and anything else as a JPEG.
void SendMenu::willBeginSendingToApplication(platform::DocumentInteractionController& controller,
                                             const std::string& application) {
    std::string path = controller.URL();
    KES_LOG("begin send: %@", path);
    std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".pdf") {
        Settings::incrementStatsCounter("send_openin_pdf");
        Settings::incrementStatsCounter("send_openin_pdf_" + application);
        KES_LOG("generating pdf file");
        auto progress = showProgressAlert(localized("Generating PDF"));
        Records records;
        // Just one of the two records is filled, so writePDF has a single choice: the document if
        // there is an identifier for it, otherwise the page.
        if (m_documentUUID) {
            records.document = DocumentStore::documentForUUIDInAnyStore(*m_documentUUID);
        } else if (m_pageUUID) {
            records.page = DocumentStore::pageForUUIDInAnyStore(*m_pageUUID);
        }
        bool written = writePDF(records, path, "");
        progress->dismissWithClickedButtonIndex(0, true);
        if (!written) {
            platform::Console::write("pdf generation failed");
            std::error_code error;
            // Takes away what a failed write may have left. The form with an error code does not
            // throw, and a file that is not there is no problem.
            std::filesystem::remove(path, error);
            showAlert(localized("Error"), localized("Failed to create PDF"));
        }
    } else if (extension == ".txt") {
        Settings::incrementStatsCounter("send_openin_txt");
        Settings::incrementStatsCounter("send_openin_txt_" + application);
        KES_LOG("sending raw txt");
        std::string text = m_ocrText.value_or("");
        platform::writeFileAtomically(path, platform::Data(text.begin(), text.end()));
    } else {
        Settings::incrementStatsCounter("send_openin_jpeg");
        Settings::incrementStatsCounter("send_openin_jpeg_" + application);
        KES_LOG("sending raw jpeg");
        auto page = m_pageUUID ? DocumentStore::pageForUUIDInAnyStore(*m_pageUUID) : nullptr;
        auto image = page ? page->rotatedProcessedUIImage() : nullptr;
        auto jpeg = image ? platform::JpegCodec::encode(*image, 0.5) : std::nullopt;
        // If the page or its image is gone, or cannot be encoded, no file is written.
        if (jpeg) platform::writeFileAtomically(path, *jpeg);
    }
}

void SendMenu::didEndSendingToApplication(platform::DocumentInteractionController& controller,
                                          const std::string&) {
    KES_LOG("Removing temporary file");
    std::error_code error;
    // Removes the file itself; the folder stays until closeInteractionController or the next "open
    // in".
    std::filesystem::remove(controller.URL(), error);
    if (!isTablet()) return;
    std::weak_ptr<SendMenu> weakSelf = self();
    // Deferred because dismissMe releases the controller, which is still in the middle of this
    // call.
    platform::DispatchQueue::main().async([weakSelf] {
        if (auto menu = weakSelf.lock()) menu->dismissMe();
    });
}

// Changes nothing: controller and folder are kept, and are released when "open in" is used again
// or the menu leaves.
void SendMenu::didDismissOpenInMenu(platform::DocumentInteractionController&) {
    KES_LOG("did dismiss open in");
}

bool SendMenu::printerIsSetUp() {
    if (platform::PrintInteractionController::isPrintingAvailable()) return true;
    showAlert(localized("Sorry"),
              localized("No printer is set up. Add one in the system's printer settings."));
    return false;
}

// Follows the same path as the PDF mail: folder, progress alert, wait, then printPDF. The folder
// is captured by the step so that it outlives this method.
void SendMenu::printButton() {
    KES_LOG("Print pressed");
    if (!printerIsSetUp()) return;
    auto records = resolveRecords();
    std::shared_ptr<ExportFolder> folder = ExportFolder::make();
    if (!folder) {
        showAlert(localized("Error"), localized("Failed to create PDF"));
        return;
    }
    std::string path = folder->fileNamed(platform::boundedFileName(exportName(records), ".pdf"));
    auto progress = showProgressAlert(localized("Generating PDF"));
    whenPagesProcessed(progress, [=](SendMenu& menu) { menu.printPDF(path, progress, folder); });
    KES_LOG("presented");
}

void SendMenu::printPDF(const std::string& path, const std::shared_ptr<platform::AlertView>& progress,
                        std::shared_ptr<ExportFolder> folder) {
    auto records = resolveRecords();
    std::weak_ptr<SendMenu> weakSelf = self();
    // Waited for behind "Generating PDF", as the mail's PDF is.
    platform::DispatchQueue::global().async([=]() mutable {
        bool written = writePDF(records, path, "");
        // The folder moves on, so the main queue is its last owner and removes it there.
        platform::DispatchQueue::main().async([=, folder = std::move(folder)]() mutable {
            progress->dismissWithClickedButtonIndex(0, true);
            if (!written) {
                platform::Console::write("pdf generation failed");
                showAlert(localized("Error"), localized("Failed to create PDF"));
                // The folder goes with this block, so nothing has to be cleaned up here.
                return;
            }
            auto& printer = platform::PrintInteractionController::shared();
            // The controller is shared and keeps its settings, so this is set for each print: on
            // for a PDF, off for text.
            printer.setShowsPageRange(true);
            printer.setPrintingItem(path);
            printer.present(true,
                            [weakSelf, folder](bool completed, const std::optional<std::string>&) mutable {
                                if (completed) Settings::incrementStatsCounter("send_print");
                                folder.reset();
                                if (!isTablet()) return;
                                platform::DispatchQueue::main().async([weakSelf] {
                                    if (auto menu = weakSelf.lock()) menu->dismissMe();
                                });
                            });
        });
    });
}

void SendMenu::printTextButton() {
    KES_LOG("Print text pressed");
    if (!printerIsSetUp()) return;
    auto& printer = platform::PrintInteractionController::shared();
    printer.setShowsPageRange(false);
    printer.setPrintText(m_ocrText.value_or(""));
    std::weak_ptr<SendMenu> weakSelf = self();
    // Three endings are possible: completed is counted, an error is logged, and a cancelled print,
    // with neither, passes silently. On a tablet the menu leaves after each of them.
    printer.present(true, [weakSelf](bool completed, const std::optional<std::string>& error) {
        if (isTablet()) {
            platform::DispatchQueue::main().async([weakSelf] {
                if (auto menu = weakSelf.lock()) menu->dismissMe();
            });
        }
        if (completed) {
            Settings::incrementStatsCounter("send_print_text");
            KES_LOG("Printing ok");
        } else if (error) {
            KES_LOG("Print failed: %@", *error);
        }
    });
    KES_LOG("presented");
}

// Opens the service's picker for a whole document. Nothing is uploaded here: the picker receives
// the document's identifier in document mode and takes over from there.
void SendMenu::uploadTo(std::int32_t uploadType) {
    // From the page viewer the whole document of the page goes up.
    std::string documentUUID;
    if (m_documentUUID) {
        documentUUID = *m_documentUUID;
    } else if (auto records = resolveRecords(); records.document) {
        documentUUID = records.document->documentUUID();
    }
    // Reached with an empty identifier when the page is gone or has no document; there is then
    // nothing to choose a destination for.
    if (documentUUID.empty()) return;
    PickerRequest request;
    request.mode = PickerRequest::Mode::Document;
    request.documentUUID = documentUUID;
    auto picker = ServiceMakers::makePicker(uploadType, request);
    auto navigation = navigationController();
    // A service for which no picker can be made leaves the menu as it is.
    if (picker && navigation) navigation->pushViewController(picker, true);
}

void SendMenu::uploadToEvenote(SendMenuButton&) { uploadTo(UploadTypeEvernote); }
void SendMenu::uploadToDropbox(SendMenuButton&) { uploadTo(UploadTypeDropbox); }
void SendMenu::uploadToGoogleDrive(SendMenuButton&) { uploadTo(UploadTypeGoogleDrive); }
void SendMenu::uploadToWebDAV(SendMenuButton&) { uploadTo(UploadTypeWebDAV); }

}  // namespace folivan
