/*
 * Builds and runs a form that shows and edits a document's title, category, storage place and
 * recognised text, for the whole document or for one of its pages. The form is thrown away and
 * built anew from the store on each reload, so the handlers look the document and page up again
 * instead of keeping them. Choosing a language leads, after a download if one is needed, to a
 * recognition run: wait for the processed pictures, then work through the pages on a separate
 * thread. That run and the screen share a small state object; progress and the end of the thread
 * come back to the main queue and count only while the screen still holds that same object.
 */
#include "library/DocumentDetailsViewController.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "capture/CategoryMenuController.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "export/ReadyPagesWait.h"
#include "library/MainQueueHop.h"
#include "library/ThumbnailButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DateFormatter.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "storage/CloudImageFile.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/MOCDelay.h"
#include "storage/Page.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/OnOffSwitchCell.h"
#include "ui/forms/TableHeader.h"
#include "ui/forms/TableSection.h"
#include "ui/forms/TextFieldRow.h"
#include "ui/forms/TextSelectionRow.h"

namespace folivan {

using platform::localized;

namespace {

// Guards the slot below. Both install and installed take it, so a set of functions can be
// installed on one thread while another reads it.
std::mutex recognitionLock;
DetailsRecognition& recognitionSlot() {
    static DetailsRecognition recognition;
    return recognition;
}

// A cap on picture files, not on pages looked at: a page without a thumbnail file uses up no
// place, so with pages 1 and 2 lacking one the stack shows pages 3 to 7.
constexpr size_t maxThumbnails = 5;

bool isTablet() {
    return platform::Application::shared().userInterfaceIdiom() == platform::DeviceProfile::Idiom::Tablet;
}

}  // namespace

void DetailsRecognition::install(DetailsRecognition recognition) {
    std::lock_guard guard(recognitionLock);
    recognitionSlot() = std::move(recognition);
}

// Hands out a copy made under the lock. Callers then call its functions with the lock released, so
// one of those functions may itself call install or installed without a deadlock. Any member may
// be empty, which is why callers test each one before use.
DetailsRecognition DetailsRecognition::installed() {
    std::lock_guard guard(recognitionLock);
    return recognitionSlot();
}

// One recognition run. The run's thread owns the task; the screen keeps the run only to stop it and to
// tell its hops from those of a run that replaced it.
struct DocumentDetailsViewController::Run {
    // Weak, so a run in progress doesn't keep a closed screen alive; each hop locks it and does
    // nothing when the screen is gone.
    std::weak_ptr<DocumentDetailsViewController> screen;
    // Weak because the task belongs to the waiting callback and then to the thread. Once they let
    // go of it, stop() finds nothing and does nothing.
    std::weak_ptr<RecognitionTask> task;
    // Atomic because the run's thread writes the counts while the progress callback reads them.
    // Zero means the thread hasn't set the number of pages yet, and progress is then reported as 0
    // instead of being divided by it.
    std::atomic<float> pageCount{ 0 };
    std::atomic<float> pagesDone{ 0 };
    // Set on the main thread once its pages are processed and its thread starts.
    bool recognising{ false };

    // Only raises the task's cancel flag and returns at once. The thread sees it before the next
    // page, so the run may go on for a while and still ends through runEnded.
    void stop() {
        if (auto running = task.lock()) running->setCancel(true);
    }
};

// What the screen's UUID leads to at this moment. Looked up by page, both are set or both are
// null; looked up by document, the document may be there with a null page when it has no pages.
struct DocumentDetailsViewController::Resolved {
    std::shared_ptr<Document> document;
    std::shared_ptr<Page> page;
};

// The settings form's layout: a grouped table filling the screen.
DocumentDetailsViewController::DocumentDetailsViewController() {
    setContentSizeForViewInPopover({ 320, 400 });
}

// The run's thread holds the screen weakly, so this can happen in the middle of a run; the run is
// told to stop, since there is nobody left to show its end to.
DocumentDetailsViewController::~DocumentDetailsViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_run) m_run->stop();
}

// The screen has to be owned by a shared_ptr, as here: viewDidLoad, the form's handlers and the
// run all take shared or weak pointers to it from itself.
std::shared_ptr<DocumentDetailsViewController> DocumentDetailsViewController::withDocumentUUID(
    const std::string& uuid) {
    auto screen = std::make_shared<DocumentDetailsViewController>();
    screen->setDocumentUUID(uuid);
    return screen;
}

// A page UUID limits the thumbnails, dates, languages and recognition to that one page. Title,
// category and the iCloud switch still act on the whole document it belongs to.
std::shared_ptr<DocumentDetailsViewController> DocumentDetailsViewController::withPageUUID(
    const std::string& uuid) {
    auto screen = std::make_shared<DocumentDetailsViewController>();
    screen->setPageUUID(uuid);
    return screen;
}

void DocumentDetailsViewController::viewDidLoad() {
    TableController::viewDidLoad();
    navigationItem().setBackBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Back"), platform::BarButtonItem::Style::Bordered, nullptr));
    setTitle(localized("Details"));
    // Saves come from any thread, a recognition run's among them; the form is rebuilt on the main one.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // Registered under this, the key by which viewDidUnload and the destructor remove it. The
    // block holds the screen weakly, as a queued hop can outlive both of those.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, ThreadDatabaseChangeNotification, nullptr, [weak](const platform::Notification&) {
            hopAsync([weak] {
                if (auto self = std::static_pointer_cast<DocumentDetailsViewController>(weak.lock()))
                    self->reloadData();
            });
        });
    if (isTablet())
        if (auto shown = table()) shown->setScrollEnabled(false);
}

// Leaving the screen stops a run. One that is already recognising stays in m_run until its thread
// has noticed the flag and hopped back to runEnded.
void DocumentDetailsViewController::viewWillDisappear(bool animated) {
    if (auto run = m_run) {
        run->stop();
        // A run still waiting for its pages has nothing to finish: the screen is done with it now.
        if (!run->recognising) runEnded(run);
    }
    if (auto shown = table()) shown->reloadData();
    TableController::viewWillDisappear(animated);
}

void DocumentDetailsViewController::viewDidUnload() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Dropped along with the view they were put in. buildTableContents makes a progress bar only
    // when there is none, so keeping the old one would leave a newly loaded view without a bar.
    m_ocrProgressBar.reset();
    m_headerView.reset();
    m_thumbnailButton.reset();
    TableController::viewDidUnload();
}

// The order matters: the new sections have to be in place before setPaths and the table's own
// reload go over them. When the page is no longer found, the old sections stay and are merely
// shown again.
void DocumentDetailsViewController::reloadData() {
    buildTableContents();
    setPaths();
    if (auto shown = table()) shown->reloadData();
}

void DocumentDetailsViewController::rebuild() { reloadData(); }

// Ends editing before the rows are replaced. A row may have no cell, so the cell is tested first.
void DocumentDetailsViewController::hideKeyboard() {
    for (const auto& section : tableSections())
        for (const auto& row : section->rows())
            if (auto& cell = row->cell()) cell->resignFirstResponder();
}

DocumentDetailsViewController::Resolved DocumentDetailsViewController::getDocumentAndPage() {
    Resolved resolved;
    if (!m_pageUUID.empty()) {
        resolved.page = DocumentStore::pageForUUIDInAnyStore(m_pageUUID);
        if (resolved.page) {
            resolved.document = resolved.page->document();
            // The lookup found the page's store; it is passed on to the document because the
            // iCloud switch, the cloud badge and the pages' own stores are later taken from
            // document->store().
            if (resolved.document) resolved.document->setStore(resolved.page->store());
        }
        // A page without a document is treated as not found, so callers that have tested the page
        // may use the document without a test of its own.
        if (!resolved.document) resolved.page.reset();
        return resolved;
    }
    resolved.document = DocumentStore::documentForUUIDInAnyStore(m_documentUUID);
    if (resolved.document) {
        auto pages = resolved.document->sortedPages();
        if (!pages.empty()) resolved.page = pages.front();
    }
    return resolved;
}

// The pages the form speaks for and a run works on: none, the single page, or the document's pages
// in their sorted order.
std::vector<std::shared_ptr<Page>> DocumentDetailsViewController::pagesConsidered(
    const Resolved& resolved) const {
    if (!resolved.page) return {};
    if (!m_pageUUID.empty()) return { resolved.page };
    return resolved.document->sortedPages();
}

// True from doOCR until runEnded, so also while the run still waits for processed pictures and
// after it was told to stop. Run::recognising is narrower: it is set only when the thread starts.
bool DocumentDetailsViewController::isRecognising() const { return m_run != nullptr; }

// Gathers the facts from the pages first, then builds the header, then the rows. Without a page it
// returns before touching anything but the keyboard.
void DocumentDetailsViewController::buildTableContents() {
    hideKeyboard();
    auto resolved = getDocumentAndPage();
    auto& [document, page] = resolved;
    if (!page) return;
    auto self = std::static_pointer_cast<DocumentDetailsViewController>(shared_from_this());
    auto root = view();
    // Before there is a view the width falls back to 320, the popover width set in the
    // constructor.
    double width = root ? root->bounds().width() : 320;

    // The bar lives in the view, not in the table's header, so it survives the rebuilding of the
    // form and keeps its progress during a run. It starts hidden; doOCR shows it and runEnded
    // hides it.
    if (!m_ocrProgressBar && root) {
        m_ocrProgressBar = std::make_shared<platform::ProgressView>(platform::ProgressView::Style::Default);
        m_ocrProgressBar->setFrame({ 0, 0, width, m_ocrProgressBar->frame().height() });
        m_ocrProgressBar->setAutoresizingMask(platform::View::FlexibleWidth);
        m_ocrProgressBar->setHidden(true);
        root->addSubview(m_ocrProgressBar);
    }

    auto category = PresetManager::instance().presetForCategoryUUID(document->categoryUUID());

    auto pages = pagesConsidered(resolved);
    std::vector<std::shared_ptr<CloudImageFile>> thumbnails;
    std::vector<std::string> codes;
    // One page without a language is enough to make the whole row read as not recognised. Pages
    // with eng, eng give that language's name, eng and deu give "Multiple", and eng with an empty
    // code gives no text, which leaves the placeholder and takes away the "Show OCR" row.
    bool someWithout = false;
    // The newest creation date of the pages, in seconds since 1970. It starts at 0, so pages
    // without a later date show the first of January 1970.
    std::int64_t latest = 0;
    for (const auto& each : pages) {
        each->setStore(document->store());
        if (thumbnails.size() < maxThumbnails)
            if (auto file = each->thumbnailCloudImage()) thumbnails.push_back(file);
        std::string code = each->selectedOcrLanguage();
        if (code.empty())
            someWithout = true;
        else if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
        latest = std::max(latest, each->creatorDate());
    }

    std::optional<std::string> languageText;
    if (!someWithout && codes.size() == 1) {
        auto recognition = DetailsRecognition::installed();
        auto language = recognition.language ? recognition.language(codes.front()) : nullptr;
        auto name = language ? language->uiname() : std::nullopt;
        // The bare code stands in when no lookup is installed, the language is unknown or it has
        // no name.
        languageText = name ? *name : codes.front();
    } else if (!someWithout && codes.size() > 1) {
        languageText = localized("Multiple");
    }

    // The dates and the thumbnail take their places from the header's right edge and keep them as the
    // table's width changes (turned, or a popover's form built while its view had the window's width).
    auto header = std::make_shared<platform::View>(platform::Rect(0, 0, width, headerHeight));
    header->setAutoresizingMask(platform::View::FlexibleWidth);
    auto when = platform::Date::fromTimeIntervalSince1970(static_cast<double>(latest));
    // With a width of 320 a label runs from x 20 to 140, and the thumbnail below from 175 to 275,
    // so the two keep clear of each other. Both are placed from the right edge, so they move
    // together.
    auto label = [&](double y, const std::string& text) {
        auto made = std::make_shared<platform::Label>(platform::Rect(width - 300, y, 120, 30));
        made->setText(text);
        made->setTextAlignment(platform::TextAlignment::Center);
        made->setTextColor(platform::Color::white());
        made->setBackgroundColor(platform::Color::clear());
        made->layer().setBorderColor(platform::Color::gray());
        made->layer().setBorderWidth(1);
        made->setAutoresizingMask(platform::View::FlexibleLeftMargin);
        header->addSubview(made);
    };
    label(25, platform::DateFormatter::string(when, platform::DateFormatter::Style::Medium,
                                              platform::DateFormatter::Style::None));
    label(65, platform::DateFormatter::string(when, platform::DateFormatter::Style::None,
                                              platform::DateFormatter::Style::Medium));
    std::string tag = m_pageUUID.empty() ? document->documentUUID() : m_pageUUID;
    auto button = ThumbnailButton::buttonWithTag(tag);
    KES_LOG("thumbnailbutton create: %@", "<ThumbnailButton " + tag + ">");
    button->setFrame({ width - 95 - 50, 60 - 50, 100, 100 });
    button->setAutoresizingMask(platform::View::FlexibleLeftMargin);
    button->setCloudImages(thumbnails);
    for (const auto& file : thumbnails) file->beginOpen();
    button->setServicesFromUploadTargets(
        document->getUploadTargets().value_or(std::vector<std::shared_ptr<UploadTarget>>{}));
    button->setCloudBadge(document->store() && document->store()->isCloud());
    header->addSubview(button);
    m_thumbnailButton = button;
    m_headerView = header;
    if (auto shown = table()) shown->setTableHeaderView(header);

    auto title = TextFieldRow::rowWithLabel(localized("Document title"));
    title->setValue(document->documentName());
    title->setAutoCapitalization(platform::AutocapitalizationType::Words);
    if (document->documentName().empty())
        title->setPlaceHolderText(localized("Enter title for the document."));
    title->whenChangedCallTarget(self, &DocumentDetailsViewController::titleChanged);

    auto categoryRow = TextSelectionRow::rowWithLabel(localized("Category"));
    // A category picked on this screen goes before the stored one, because setPreset rebuilds the
    // form before it has saved the choice.
    if (m_updatedPresetString)
        categoryRow->setValue(*m_updatedPresetString);
    else if (category)
        categoryRow->setValue(category->title());
    categoryRow->whenChangedCallTarget(self, &DocumentDetailsViewController::categoryButtonTouched);

    TableSection::Rows first{ title, categoryRow };
    // The switch is offered only when iCloud is both available in the settings and ready in the
    // store; otherwise the section has just the title and category rows.
    if (Settings::isCloudAvailable() && DocumentStore::isCloudReady()) {
        auto cloud = OnOffSwitchCell::cellWithLabel(localized("iCloud"));
        cloud->setIsOn(document->store() && document->store()->isCloud());
        cloud->whenChangedCallTarget(self, &DocumentDetailsViewController::icloudButtonTouched);
        first.push_back(cloud);
    }

    auto language = TextSelectionRow::rowWithLabel(localized("OCR document with language"));
    language->setPlaceHolderText(localized("None"));
    if (languageText) language->setValue(*languageText);
    language->whenChangedCallTarget(self, &DocumentDetailsViewController::ocrButtonTouched);
    TableSection::Rows second{ language };
    if (languageText) {
        auto show = NavigationCell::cellWithImage(std::nullopt, localized("Show OCR"), 0);
        show->whenChangedCallTarget(self, &DocumentDetailsViewController::showOCRTouched);
        second.push_back(show);
    }
    auto ocrSection = TableSection::sectionWithRows(std::move(second));
    ocrSection->setHeader(TableHeader::headerWithTitle(localized("OCR")));
    setTableSections({ TableSection::sectionWithRows(std::move(first)), ocrSection });
}

// Hooked up to the title row alone, which the cast relies on. An unchanged name returns early, so
// leaving the field as it was causes no save.
void DocumentDetailsViewController::titleChanged(TableRow& row) {
    auto& field = static_cast<TextFieldRow&>(row);
    auto [document, page] = getDocumentAndPage();
    if (!document) return;
    std::string name = field.value();
    if (name == document->documentName()) return;
    document->setDocumentName(name);
    document->commit();
    KES_LOG("Saved document name %@", name);
}

void DocumentDetailsViewController::categoryButtonTouched(TableRow&) {
    KES_LOG("Present category menu");
    auto navigation = navigationController();
    if (!navigation) return;
    auto picker = std::make_shared<CategoryMenuController>();
    picker->setDelegate(std::static_pointer_cast<DocumentDetailsViewController>(shared_from_this()));
    picker->setUseDeviceSelection(false);
    navigation->pushViewController(picker, true);
}

// The last choice made here, even one that wasn't saved; only without one is the document's stored
// category looked up.
std::shared_ptr<PresetBase> DocumentDetailsViewController::preset() {
    if (m_preset) return m_preset;
    auto [document, page] = getDocumentAndPage();
    if (!document) return nullptr;
    return PresetManager::instance().presetForCategoryUUID(document->categoryUUID());
}

// A null preset is ignored. One without a UUID is shown in the row but not written to the
// document, since there is nothing to store it by.
void DocumentDetailsViewController::setPreset(std::shared_ptr<PresetBase> preset) {
    if (!preset) return;
    std::string uuid = preset->uuid();
    if (uuid.empty())
        KES_LOG("WTF? preset uuid is nil");
    else
        KES_LOG("Preset: %@", preset->pluralName());
    m_preset = preset;
    m_updatedPresetString = preset->title();
    reloadData();
    if (uuid.empty()) return;
    auto [document, page] = getDocumentAndPage();
    if (!page) return;
    document->setCategoryUUID(uuid);
    document->commit();
}

// Availability is tested again at the touch, as it may have changed since the row was built. If
// iCloud has gone, the switch is put back to where the document really is.
void DocumentDetailsViewController::icloudButtonTouched(TableRow& row) {
    auto& toggle = static_cast<OnOffSwitchCell&>(row);
    auto [document, page] = getDocumentAndPage();
    if (!page) return;
    if (Settings::isCloudAvailable()) {
        if (toggle.isOn())
            document->moveToCloud();
        else
            document->moveToLocal();
        return;
    }
    toggle.setIsOn(document->store() && document->store()->isCloud());
}

void DocumentDetailsViewController::ocrButtonTouched(TableRow& row) {
    auto& selection = static_cast<TextSelectionRow&>(row);
    auto recognition = DetailsRecognition::installed();
    auto navigation = navigationController();
    if (!recognition.makeLanguagePicker || !navigation) return;
    std::optional<std::string> current;
    // An empty row is passed on as no language at all, not as an empty string.
    if (!selection.value().empty()) current = selection.value();
    auto picker = recognition.makeLanguagePicker(
        std::static_pointer_cast<DocumentDetailsViewController>(shared_from_this()), current);
    if (picker) navigation->pushViewController(picker, true);
}

std::optional<std::string> DocumentDetailsViewController::ocrLanguage() { return Settings::ocrLanguage(); }

// m_ocrLang holds the language waiting for its run, through the question and the download, until
// doOCR uses it up. No language clears the setting and starts nothing; an unknown code leaves the
// setting alone. The setting itself is written only in doOCR, so a refused or failed download
// doesn't change it.
void DocumentDetailsViewController::setOcrLanguage(const std::optional<std::string>& code) {
    if (!code) {
        Settings::setOcrLanguage(std::nullopt);
        m_ocrLang.reset();
        return;
    }
    auto recognition = DetailsRecognition::installed();
    m_ocrLang = recognition.language ? recognition.language(*code) : nullptr;
    if (!m_ocrLang) return;
    if (m_ocrLang->isDownloaded()) {
        doOCR();
        return;
    }
    m_alert = std::make_shared<platform::AlertView>(
        "Folivan", localized("Selected language needs to be downloaded before it can be used. Download now?"),
        std::static_pointer_cast<DocumentDetailsViewController>(shared_from_this()), localized("No"),
        std::vector<std::string>{ localized("Yes") });
    m_alert->show();
}

// Index 0 is the "No" button and drops the pending language; "Yes" starts the download. The error
// alerts are made with an empty delegate, so closing them doesn't come through here.
void DocumentDetailsViewController::alertViewDidDismissWithButtonIndex(platform::AlertView&, int index) {
    if (!m_ocrLang) return;
    if (index == 0) {
        m_ocrLang.reset();
        return;
    }
    m_ocrLang->setDelegate(std::static_pointer_cast<DocumentDetailsViewController>(shared_from_this()));
    auto bar = std::make_shared<platform::ProgressView>(platform::ProgressView::Style::Default);
    if (auto root = view()) {
        bar->setFrame({ 0, 0, root->bounds().width(), bar->frame().height() });
        bar->setAutoresizingMask(platform::View::FlexibleWidth);
        root->addSubview(bar);
    }
    m_ocrLang->setDownloadBar(bar);
    m_ocrLang->startDownload();
}

void DocumentDetailsViewController::OCRlanguageDownloadStarting(const std::shared_ptr<RecognitionLanguage>&) {
    KES_LOG("Starting language download");
}

void DocumentDetailsViewController::OCRlanguageDownloadComplete(
    const std::shared_ptr<RecognitionLanguage>& language) {
    // The bar goes before the test below, so that a language the user has since replaced doesn't
    // leave its bar on the screen.
    if (auto bar = language->downloadBar()) bar->removeFromSuperview();
    language->setDownloadBar(nullptr);
    KES_LOG("Language download complete: %d", language->isDownloaded() ? 1 : 0);
    // Only the language still chosen goes on to a run.
    if (language != m_ocrLang) return;
    if (language->isDownloaded())
        doOCR();
    else
        m_ocrLang.reset();
}

void DocumentDetailsViewController::OCRlanguageDownloadFailed(
    const std::shared_ptr<RecognitionLanguage>& language, const std::optional<std::string>& status,
    const std::optional<std::string>& error) {
    // The status text is preferred, then the error, then nothing. It takes the place of the first
    // %@, so "timeout" gives "Failed to download language file: timeout"; a translation without
    // the mark is shown as it is.
    std::string reason = status ? *status : error.value_or("");
    std::string format = localized("Failed to download language file: %@");
    auto at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, reason);
    m_alert =
        std::make_shared<platform::AlertView>("Folivan", format, std::weak_ptr<platform::AlertViewDelegate>(),
                                              localized("Ok"), std::vector<std::string>{});
    m_alert->show();
    KES_LOG("Language download failed");
    if (auto bar = language->downloadBar()) bar->removeFromSuperview();
    language->setDownloadBar(nullptr);
    if (language == m_ocrLang) m_ocrLang.reset();
}

void DocumentDetailsViewController::showOCRTouched(TableRow&) {
    auto resolved = getDocumentAndPage();
    if (!resolved.page) return;
    // Pages without text add no gap: the texts "A", "" and "B" become "A", a blank line and "B".
    // Pages keep the order of pagesConsidered.
    std::string joined;
    for (const auto& each : pagesConsidered(resolved)) {
        std::string text = each->simpleOcrData();
        if (text.empty()) continue;
        if (!joined.empty()) joined += "\n\n";
        joined += text;
    }
    auto recognition = DetailsRecognition::installed();
    if (!recognition.makeResultScreen) return;
    auto result = recognition.makeResultScreen(joined, resolved.document->documentUUID());
    if (!result) return;
    auto navigation = std::make_shared<platform::NavigationController>(result);
    navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
    navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    navigation->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

// Starts a run for the pending language on the pages the form speaks for. The new run takes the
// place of the old one in m_run before anything is waited for, and from then on the old run's
// progress and end are ignored.
void DocumentDetailsViewController::doOCR() {
    auto recognition = DetailsRecognition::installed();
    if (!m_ocrLang || !recognition.makeTask) return;
    std::string code = m_ocrLang->lang();
    Settings::setOcrLanguage(code);
    auto task = recognition.makeTask();
    if (!task) return;
    // A run still going stops at its next progress and never sees the new task.
    if (m_run) m_run->stop();
    auto run = std::make_shared<Run>();
    run->screen = std::static_pointer_cast<DocumentDetailsViewController>(shared_from_this());
    run->task = task;
    m_run = run;
    m_ocrLang.reset();
    if (m_ocrProgressBar) {
        m_ocrProgressBar->setProgress(0);
        m_ocrProgressBar->setHidden(false);
        if (auto root = view()) root->bringSubviewToFront(m_ocrProgressBar.get());
    }

    std::weak_ptr<Run> weakRun = run;
    task->setLangId(code);
    // The task holds this callback, so it keeps the run only weakly. The bar's value counts
    // finished pages plus the part of the current one: with 4 pages, 1 done and 0.5 reported, it
    // is (1 + 0.5) / 4 = 0.375.
    task->setProgress([weakRun](float progress) {
        auto state = weakRun.lock();
        if (!state) return true;
        float count = state->pageCount.load();
        float value = count > 0 ? (state->pagesDone.load() + progress) / count : 0;
        hopAsync([weakRun, value] {
            auto state = weakRun.lock();
            auto screen = state ? state->screen.lock() : nullptr;
            // Looked at on arrival, since the hop may come after the run was replaced or ended; a
            // late value would otherwise move the newer run's bar.
            if (!screen || screen->m_run != state || !screen->m_ocrProgressBar) return;
            screen->m_ocrProgressBar->setProgress(value);
        });
        return true;
    });

    // The run reads the pages' processed pictures: it starts once they are made, behind the progress bar.
    std::vector<std::string> uuids;
    // Kept in step with uuids, so the index the wait gives for a page that failed finds its
    // number: index 1 is numbers[1], the second page considered.
    std::vector<int> numbers;
    for (const auto& page : pagesConsidered(getDocumentAndPage())) {
        uuids.push_back(page->pageUUID());
        numbers.push_back(ReadyPagesWait::pageNumber(*page));
    }
    ReadyPagesWait::start(uuids, [run, task = std::move(task), uuids,
                                  numbers](std::optional<size_t> unprocessed) mutable {
        auto screen = run->screen.lock();
        if (!screen) return;
        // A stopped run (the screen left, or a newer run replaced it) ends without a word.
        if (unprocessed && !task->cancel()) {
            screen->m_alert = std::make_shared<platform::AlertView>(
                localized("Error"),
                platform::format(localized("Page %d could not be processed, so nothing was recognised."),
                                 numbers[*unprocessed]),
                std::weak_ptr<platform::AlertViewDelegate>(), localized("Ok"), std::vector<std::string>{});
            screen->m_alert->show();
        }
        // When viewWillDisappear has already ended this run, runEnded finds another m_run or none
        // and returns, so a second call does no harm.
        if (unprocessed || task->cancel())
            screen->runEnded(run);
        else
            recognise(run, std::move(task), uuids);
    });
}

// Takes over the task and hands it to the thread. The uuids are copied beforehand, so pages added
// while the run goes on aren't part of it.
void DocumentDetailsViewController::recognise(const std::shared_ptr<Run>& run,
                                              std::shared_ptr<RecognitionTask> task,
                                              std::vector<std::string> uuids) {
    run->recognising = true;
    auto thread = platform::Thread::make([run, task = std::move(task), uuids = std::move(uuids)]() mutable {
        DocumentStore::threadManagedObjectContextNoRunloopMode(true);
        std::string listed;
        for (const auto& uuid : uuids) listed += (listed.empty() ? "" : ", ") + uuid;
        KES_LOG("Doing ocr for pages %@", "(" + listed + ")");
        run->pageCount = static_cast<float>(uuids.size());
        run->pagesDone = 0;
        for (const auto& uuid : uuids) {
            // Tested between pages, so a stop takes effect before the next page starts; pages
            // already handled are left as they are.
            if (task->cancel()) break;
            task->setPageUUID(uuid);
            task->processSinglePage();
            run->pagesDone = run->pagesDone.load() + 1;
        }
        // Let go here, on the run's own thread and before the end is announced, so that the thread
        // isn't still holding the task when the main queue hears of it.
        task.reset();
        hopAsync([run] {
            if (auto screen = run->screen.lock()) screen->runEnded(run);
        });
    });
    thread->setName("OCR run");
    thread->start();
}

// The one place where a run is taken off the screen, whether it finished, was stopped or never got
// its pictures. A run that was replaced is turned away, or it would hide the newer run's bar. The
// reload then shows the languages and the "Show OCR" row as the pages now have them.
void DocumentDetailsViewController::runEnded(const std::shared_ptr<Run>& run) {
    if (m_run != run) return;
    m_run.reset();
    if (m_ocrProgressBar) m_ocrProgressBar->setHidden(true);
    reloadData();
}

}  // namespace folivan
