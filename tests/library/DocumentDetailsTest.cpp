// The details form over real sandbox stores, with recognition faked behind the screen's seam: what the
// form shows of 1-5 page documents, what its rows change, and how a recognition run advances, stops and
// ends, on a phone and a tablet.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "capture/CategoryMenuController.h"
#include "core/Settings.h"
#include "core/ThreadManager.h"
#include "export/ReadyPagesWait.h"
#include "library/DetailsRecognition.h"
#include "library/DocumentDetailsViewController.h"
#include "platform/data/ObjectContext.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "storage/ReceiptPreset.h"
#include "storage/UploadTarget.h"
#include "tests/library/GridFixture.h"
#include "tests/support/Require.h"
#include "ui/forms/CheckMarkCell.h"
#include "ui/forms/NavigationCell.h"
#include "ui/forms/OnOffSwitchCell.h"
#include "ui/forms/TextFieldRow.h"
#include "ui/forms/TextSelectionRow.h"

namespace folivan::testing {
namespace {

// Codes left out of this map have no display name. "xyz" is used that way, and the language row is
// then expected to show the bare code.
const std::map<std::string, std::string> languageNames{ { "eng", "English" }, { "deu", "German" } };

// Nothing downloads by itself here: startDownload only counts the call and reports success. A test
// plays the rest by setting downloaded and calling the screen's OCRlanguageDownloadComplete or
// OCRlanguageDownloadFailed.
struct FakeLanguage : RecognitionLanguage {
    std::string code;
    bool downloaded{ false };
    int downloads{ 0 };
    // The screen sets this bar and clears it again when the download ends, so a test that checks
    // the bar afterwards has to take its own copy first.
    std::shared_ptr<platform::ProgressView> bar;
    // Held weakly, because the fixture keeps each language until TearDown and must not keep a
    // screen alive through it.
    std::weak_ptr<RecognitionLanguageDelegate> delegate;

    std::string lang() const override { return code; }
    std::optional<std::string> uiname() const override {
        auto found = languageNames.find(code);
        return found == languageNames.end() ? std::nullopt : std::optional(found->second);
    }
    bool isDownloaded() const override { return downloaded; }
    std::shared_ptr<platform::ProgressView> downloadBar() const override { return bar; }
    void setDownloadBar(std::shared_ptr<platform::ProgressView> view) override { bar = std::move(view); }
    void setDelegate(std::weak_ptr<RecognitionLanguageDelegate> watcher) override { delegate = watcher; }
    bool startDownload() override {
        ++downloads;
        return true;
    }
};

// Lets the test hold each page of a run half-way: a page reports 0.5, then waits until the test lets
// that many pages finish (or the task is cancelled).
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    // A total, not an increment: the page with index i of a task may finish once allowed > i. With
    // allow(2), pages 0 and 1 finish and page 2 stops half-way.
    int allowed{ 0 };
    // Counts up over all tasks that share the gate and is never set back, so a second run's first
    // page takes it from 1 to 2. It is atomic because the test polls it without taking the lock.
    std::atomic<int> halfWay{ 0 };

    // The count changes under the lock, so a page cannot test its condition, miss the change and
    // then sleep through the notification.
    void allow(int pages) {
        std::lock_guard guard(lock);
        allowed = pages;
        changed.notify_all();
    }
};

// Writes what the real task writes: the language and a text per page, committed on the run's thread.
struct FakeTask : RecognitionTask {
    // Must be set before setCancel or processSinglePage is called, since both use it without a
    // check. The fixture's makeTask does so.
    std::shared_ptr<Gate> gate;
    std::string langId;
    std::string pageUUID;
    std::atomic<bool> cancelled{ false };
    std::function<bool(float)> progress;
    // Counts calls to processSinglePage on this task alone, and its old value serves as the page's
    // index at the gate. Each run therefore starts from index 0, whatever earlier runs did.
    std::atomic<int> pagesStarted{ 0 };
    std::atomic<bool>* destroyed{ nullptr };

    ~FakeTask() override {
        if (destroyed) *destroyed = true;
    }
    void setLangId(const std::string& code) override { langId = code; }
    void setPageUUID(const std::string& uuid) override { pageUUID = uuid; }
    // The flag is stored before the lock is taken. A page that tested its condition just before
    // the store still holds the lock until it sleeps, so the notification cannot come too early
    // and be lost.
    void setCancel(bool cancel) override {
        cancelled = cancel;
        std::lock_guard guard(gate->lock);
        gate->changed.notify_all();
    }
    bool cancel() const override { return cancelled; }
    void setProgress(std::function<bool(float)> report) override { progress = std::move(report); }

    // Yields false without writing anything if the task is cancelled before or during the wait, or
    // if the page cannot be found. Otherwise the result is that of the commit. The progress
    // function must have been set, as calling an empty std::function throws.
    bool processSinglePage() override {
        // Counted before the cancel check, so even a call that gives up at once shows in
        // pagesStarted. That is how a test can tell that a stopped run did not ask for another
        // page.
        int index = pagesStarted++;
        if (cancelled) return false;
        progress(0.5f);
        // Raised only after the report has returned, so a test that sees the new count knows that
        // the 0.5 has already been handed to the run.
        ++gate->halfWay;
        {
            // The inner block gives the lock back before the store is used, so allow and setCancel
            // need not wait for a commit.
            std::unique_lock guard(gate->lock);
            // The time limit keeps a gate that nobody opens from holding the run's thread for
            // ever. After 20 seconds the page simply goes on, since only cancellation is checked
            // below.
            gate->changed.wait_for(guard, std::chrono::seconds(20),
                                   [&] { return gate->allowed > index || cancelled; });
        }
        // The wake-up may have come from setCancel rather than allow. Leaving here, before the
        // page is touched, is what keeps the text of a page stopped half-way empty.
        if (cancelled) return false;
        auto page = DocumentStore::pageForUUIDInAnyStore(pageUUID);
        if (!page) return false;
        page->setSelectedOcrLanguage(langId);
        page->setSimpleOcrData("text in " + langId);
        return page->commit();
    }
};

// Serves as both the language picker and the result screen. The picker factory fills current and
// delegate, the result factory fills text and documentUUID.
struct FakeScreen : platform::ViewController {
    std::string text;
    std::string documentUUID;
    std::optional<std::string> current;
    std::weak_ptr<RecognitionLanguagePickerDelegate> delegate;
};

// SetUp installs factories that record every language, task and screen the form asks for, so a
// test can inspect them later. The usual path is local or withCloud, makeDocument, show, then
// startRun with the gate steering the run through waitHalfWay and waitForRunEnd.
class DocumentDetailsTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        ThreadManager::start();
        // Cleared at the start so that the check in TearDown speaks for this test alone.
        platform::MainThreadChecker::clearViolations();
        m_gate = std::make_shared<Gate>();
        DetailsRecognition recognition;
        recognition.language = [this](const std::string& code) {
            auto language = std::make_shared<FakeLanguage>();
            language->code = code;
            // Decided once, when the language object is made. A code added to m_onDevice later
            // does not change objects that already exist.
            language->downloaded = m_onDevice.count(code) > 0;
            m_languages.push_back(language);
            return language;
        };
        recognition.makeTask = [this] {
            auto task = std::make_shared<FakeTask>();
            task->gate = m_gate;
            // The fixture's own reference makes the use count readable as a signal: 1 means that
            // only m_tasks is left and the run has let go of the task.
            m_tasks.push_back(task);
            return task;
        };
        recognition.makeLanguagePicker = [this](std::weak_ptr<RecognitionLanguagePickerDelegate> delegate,
                                                std::optional<std::string> current) {
            auto picker = std::make_shared<FakeScreen>();
            picker->delegate = std::move(delegate);
            picker->current = std::move(current);
            m_picker = picker;
            return picker;
        };
        recognition.makeResultScreen = [this](std::string text, std::string documentUUID) {
            auto result = std::make_shared<FakeScreen>();
            result->text = std::move(text);
            result->documentUUID = std::move(documentUUID);
            m_result = result;
            return result;
        };
        DetailsRecognition::install(std::move(recognition));
        // Only saves announced on the main thread are counted, so commits made on a run's thread
        // do not disturb a test that compares the count before and after an action.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::ObjectContextDidSaveNotification, nullptr, [this](const platform::Notification&) {
                if (platform::Thread::isMainThread()) ++m_mainSaves;
            });
    }

    void TearDown() override {
        // Frees every page that may still wait at the gate, as 1000 is far above any page count
        // used here. The cancel that follows keeps the runs from going through their remaining
        // pages.
        m_gate->allow(1000);
        for (const auto& task : m_tasks) task->setCancel(true);
        // The observer's lambda captures the fixture, so it must be gone before the fixture is.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        // The screens are released before settle, so that whatever their destruction leaves on the
        // main loop is handled while the stores are still there.
        m_navigation.reset();
        m_screen.reset();
        m_picker.reset();
        m_result.reset();
        settle();
        // Runs still going end before the stores go.
        EXPECT_TRUE(pump([&] {
            // A count above 1 means that something besides m_tasks, such as a run on its thread,
            // still holds the task.
            for (const auto& task : m_tasks)
                if (task.use_count() > 1) return false;
            return true;
        }));
        m_tasks.clear();
        m_languages.clear();
        // The installed factories capture the fixture as well, so they are replaced before it is
        // destroyed.
        DetailsRecognition::install({});
        // Takes back the query that one of the tests sets, so the next test does not inherit it.
        ReadyPagesWait::setProcessingQuery({});
        // Checked only after the runs have ended, so that a wrong-thread call made late by one of
        // them is still caught.
        EXPECT_EQ(platform::MainThreadChecker::violations(), std::vector<std::string>{});
        GridFixture::TearDown();
    }

    std::shared_ptr<DocumentStore> local() {
        auto store = DocumentStore::localInstance();
        require(pump([&] { return store->isReady(); }), "the local store did not become ready");
        return store;
    }

    // The folder is made first, then the configuration that names it, and only then is the cloud
    // store asked for. Call this before show when a test needs the iCloud row: without a container
    // the form leaves that row out.
    std::shared_ptr<DocumentStore> withCloud() {
        m_container = m_root + "/container";
        platform::makeDirectories(m_container);
        platform::PropertyList::write(
            platform::Value(platform::Dictionary{ { "icloud_container", m_container } }),
            platform::Sandbox::configurationPath());
        auto cloud = DocumentStore::cloudInstance();
        EXPECT_TRUE(cloud);
        require(pump([&] { return cloud && cloud->isReady(); }), "the iCloud store did not become ready");
        return cloud;
    }

    // A document whose pages carry the recognition languages given ("" for none), one text each, made a
    // minute apart from creatorDate.
    std::string makeDocument(const std::shared_ptr<DocumentStore>& store, const std::string& name,
                             const std::vector<std::string>& languages,
                             const char* category = DocumentPreset::classUuid) {
        auto document = store->createNewDocumentForCategory(category);
        document->setDocumentName(name);
        // Page i is dated creatorDate + 60 * i, so the pages of a three-page document stand at
        // 3:04:05, 3:05:05 and 3:06:05. The header tests rely on these times.
        std::int64_t when = creatorDate;
        int index = 0;
        for (const auto& language : languages) {
            auto page = store->createNewPageForDocument(document);
            page->setCreatorDate(when);
            // A run waits until every page of its document is ready, so pages are made ready here
            // and a test that wants the wait takes the state back.
            page->setStateIsReady(true);
            when += 60;
            page->setSelectedOcrLanguage(language);
            // The number is the page's position, so a page without a language leaves a gap in the
            // texts: { "eng", "", "eng" } gives "page 0" and "page 2".
            if (!language.empty()) page->setSimpleOcrData("page " + std::to_string(index));
            ++index;
        }
        EXPECT_TRUE(document->commitSilent());
        return document->documentUUID();
    }

    // The tests use the result as if it were in creation order, so pages[1] is the page made from
    // the second language. The document must exist, as the lookup is not checked.
    std::vector<std::string> pageUUIDs(const std::string& documentUUID) {
        std::vector<std::string> uuids;
        for (const auto& page : DocumentStore::documentForUUIDInAnyStore(documentUUID)->sortedPages())
            uuids.push_back(page->pageUUID());
        return uuids;
    }

    // The form is pushed over a plain root controller, so that a test can leave it with
    // popViewController. The fixture's own reference keeps the popped form alive, which lets a
    // test still ask it whether it is recognising. Calling this again replaces both the form and
    // the navigation.
    void show(std::shared_ptr<DocumentDetailsViewController> screen) {
        m_screen = std::move(screen);
        m_navigation =
            std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        m_window->setRootViewController(m_navigation);
        settle();
        m_navigation->pushViewController(m_screen, false);
        settle();
    }

    // Gives null when the section or row is not there, and also when the row is of another class.
    // Tests use that to show that a row is absent, so a wrong index or type looks the same as a
    // missing row.
    template <class Row>
    std::shared_ptr<Row> row(int section, int index) {
        const auto& sections = m_screen->tableSections();
        if (section >= static_cast<int>(sections.size())) return nullptr;
        const auto& rows = sections[section]->rows();
        if (index >= static_cast<int>(rows.size())) return nullptr;
        return std::dynamic_pointer_cast<Row>(rows[index]);
    }
    // The helpers and tests share one fixed layout: section 0 holds the title, the category and,
    // with iCloud, the switch; section 1 holds the language and, when there is text to show, the
    // Show OCR row. Moving a row in the form means changing these indexes.
    std::shared_ptr<TextSelectionRow> languageRow() { return row<TextSelectionRow>(1, 0); }
    bool showsShowOCR() { return row<NavigationCell>(1, 1) != nullptr; }
    std::shared_ptr<OnOffSwitchCell> cloudSwitch() { return row<OnOffSwitchCell>(0, 2); }

    std::shared_ptr<Page> storedPage(const std::string& uuid) {
        return DocumentStore::pageForUUIDInAnyStore(uuid);
    }

    // Picks a language on the device and waits until the run stands half-way in its first page.
    void startRun(const std::string& code) {
        // The code must be on the device before the form asks for the language, or the form would
        // offer a download instead of starting the run. This returns without waiting; waitHalfWay
        // does that.
        m_onDevice.insert(code);
        m_screen->setOcrLanguage(code);
    }
    // The number is the gate's running total over all runs of the test, not the pages of the
    // current one. The settle afterwards lets the last progress report reach the bar. A failed
    // ASSERT leaves only this helper, and the test itself goes on.
    void waitHalfWay(int pages) {
        ASSERT_TRUE(pump([&] { return m_gate->halfWay.load() >= pages; }));
        settle();
    }
    // The gate must already allow all remaining pages, or the run must have been cancelled.
    // Otherwise the run stays at its next page and this wait fails.
    void waitForRunEnd() {
        ASSERT_TRUE(pump([&] { return !m_screen->isRecognising(); }));
        settle();
    }

    static void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

    static constexpr std::int64_t creatorDate = 1767323045;  // 2 January 2026, 03:04:05 UTC

    std::shared_ptr<Gate> m_gate;
    std::set<std::string> m_onDevice;
    std::vector<std::shared_ptr<FakeLanguage>> m_languages;
    // Kept in the order they were made, so with two runs m_tasks[0] is the older and m_tasks[1]
    // the newer.
    std::vector<std::shared_ptr<FakeTask>> m_tasks;
    std::shared_ptr<FakeScreen> m_picker;
    std::shared_ptr<FakeScreen> m_result;
    std::shared_ptr<DocumentDetailsViewController> m_screen;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::string m_container;
    std::atomic<int> m_mainSaves{ 0 };
};

// Repeated languages count once, so three German pages show "German", while two different ones
// show "Multiple" however many pages there are. A single page without a language is enough to
// empty the value and hide Show OCR, even if another page has text.
TEST_F(DocumentDetailsTest, TheLanguageRowNamesOneLanguageMultipleOrNone) {
    auto store = local();
    struct Case {
        std::vector<std::string> languages;
        std::string shown;
        bool showOCR;
    };
    for (const Case& c : { Case{ { "eng", "deu" }, "Multiple", true }, Case{ { "eng", "" }, "", false },
                           Case{ { "deu", "deu", "deu" }, "German", true }, Case{ { "" }, "", false },
                           Case{ { "eng", "deu", "eng", "deu", "eng" }, "Multiple", true },
                           Case{ { "xyz" }, "xyz", true } }) {
        show(DocumentDetailsViewController::withDocumentUUID(makeDocument(store, "Letter", c.languages)));
        ASSERT_TRUE(languageRow()) << c.shown;
        EXPECT_EQ(languageRow()->value(), c.shown);
        // "None" is only the placeholder; the value itself stays empty when there is no common
        // answer.
        EXPECT_EQ(languageRow()->placeHolderText(), "None");
        EXPECT_EQ(showsShowOCR(), c.showOCR) << c.shown;
    }
}

TEST_F(DocumentDetailsTest, APageShowsItsOwnLanguageDateAndDocument) {
    auto store = local();
    auto uuid = makeDocument(store, "Contract", { "eng", "deu", "" });
    auto pages = pageUUIDs(uuid);
    // The second page is dated creatorDate + 60, which gives the 3:05:05 expected below. The title
    // and category still come from the page's document.
    show(DocumentDetailsViewController::withPageUUID(pages[1]));
    EXPECT_EQ(m_screen->title(), "Details");
    EXPECT_EQ(languageRow()->value(), "German");
    EXPECT_EQ(row<TextFieldRow>(0, 0)->value(), "Contract");
    EXPECT_EQ(row<TextSelectionRow>(0, 1)->value(), "Document");
    EXPECT_FALSE(cloudSwitch()) << "no iCloud here";
    EXPECT_EQ(m_screen->contentSizeForViewInPopover(), (platform::Size{ 320, 400 }));

    // The header: the page's date and time in their medium styles, and its one picture.
    auto header = m_screen->table()->tableHeaderView();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), (platform::Rect{ 0, 0, 320, 116 }));
    std::vector<std::string> texts;
    for (const auto& view : header->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::Label>(view)) {
            texts.push_back(label->text());
            EXPECT_EQ(label->frame().size, (platform::Size{ 120, 30 }));
            EXPECT_EQ(label->frame().x(), 20);
        }
    EXPECT_EQ(texts, (std::vector<std::string>{ "Jan 2, 2026", "3:05:05 AM" }));
    EXPECT_EQ(m_screen->thumbnailButton()->frame(), (platform::Rect{ 175, 10, 100, 100 }));
    EXPECT_FALSE(m_screen->thumbnailButton()->cloudBadge());

    // A wider table (turned, or a popover's that had the window's width when the form was built) keeps
    // the header's places from its right edge, inside the table.
    platform::Rect table = m_screen->table()->frame();
    // Widening by 248 moves everything in the header by 248. The labels go from x 20 to 268 and
    // stay 300 from the right edge (320 - 20 = 568 - 268); the picture goes from 175 to 423.
    m_screen->table()->setFrame({ table.x(), table.y(), table.width() + 248, table.height() });
    EXPECT_EQ(header->frame().width(), 320 + 248);
    EXPECT_EQ(header->subviews().front()->frame().x(), 20 + 248);
    EXPECT_EQ(m_screen->thumbnailButton()->frame().x(), 175 + 248);
}

TEST_F(DocumentDetailsTest, TheLatestPageDatesADocument) {
    auto store = local();
    // The pages are dated 3:04:05, 3:05:05 and 3:06:05, and the header must take the last of them.
    show(DocumentDetailsViewController::withDocumentUUID(makeDocument(store, "Three", { "", "", "" })));
    std::vector<std::string> texts;
    for (const auto& view : m_screen->table()->tableHeaderView()->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::Label>(view)) texts.push_back(label->text());
    EXPECT_EQ(texts, (std::vector<std::string>{ "Jan 2, 2026", "3:06:05 AM" }));
    EXPECT_EQ(row<TextFieldRow>(0, 0)->placeHolderText(), "");
}

TEST_F(DocumentDetailsTest, AnUnknownDocumentOrAnEmptyOneBuildsNothing) {
    auto store = local();
    // A document committed without pages has no page to take a date or picture from, and the form
    // treats it like an unknown identifier: no sections and no header.
    auto document = store->createNewDocumentForCategory(DocumentPreset::classUuid);
    ASSERT_TRUE(document->commitSilent());
    for (const std::string& uuid : { std::string("no-such-document"), document->documentUUID() }) {
        show(DocumentDetailsViewController::withDocumentUUID(uuid));
        EXPECT_TRUE(m_screen->tableSections().empty());
        EXPECT_FALSE(m_screen->table()->tableHeaderView());
    }
    show(DocumentDetailsViewController::withPageUUID("no-such-page"));
    EXPECT_TRUE(m_screen->tableSections().empty());
}

TEST_F(DocumentDetailsTest, RenamingCommitsOnlyANewName) {
    auto store = local();
    auto uuid = makeDocument(store, "Invoice", { "" });
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    auto title = row<TextFieldRow>(0, 0);
    EXPECT_EQ(title->autoCapitalization(), platform::AutocapitalizationType::Words);

    int saves = m_mainSaves;
    title->setValue("Invoice");
    // Setting the value does not tell the form anything here, so the test makes the call that an
    // edit would cause. With the name unchanged, neither a save nor a log line may follow.
    m_screen->titleChanged(*title);
    EXPECT_EQ(m_mainSaves, saves);
    // This has to be checked before the real rename below, which writes a line containing the same
    // words.
    EXPECT_FALSE(platform::ConsoleCapture::hasLineContaining("Saved document name"));

    title->setValue("Invoice April");
    m_screen->titleChanged(*title);
    EXPECT_EQ(m_mainSaves, saves + 1);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Saved document name Invoice April"));
    std::string stored;
    // Read back through a new lookup off the main thread, so the result does not depend on the row
    // or on the objects the form holds.
    offMain([&] { stored = DocumentStore::documentForUUIDInAnyStore(uuid)->documentName(); });
    EXPECT_EQ(stored, "Invoice April");

    // An untitled document asks for a title.
    title->setValue("");
    m_screen->titleChanged(*title);
    m_screen->reloadData();
    // The row is fetched again after the reload, because the reload may have replaced the one in
    // title.
    EXPECT_EQ(row<TextFieldRow>(0, 0)->placeHolderText(), "Enter title for the document.");
}

TEST_F(DocumentDetailsTest, ThePickerTicksTheCurrentCategoryAndThePickedOneIsCommitted) {
    auto store = local();
    auto uuid = makeDocument(store, "Till slip", { "" }, ReceiptPreset::classUuid);
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    EXPECT_EQ(m_screen->preset()->uuid(), ReceiptPreset::classUuid);

    m_screen->categoryButtonTouched(*row<TextSelectionRow>(0, 1));
    settle();
    auto picker = std::dynamic_pointer_cast<CategoryMenuController>(m_navigation->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->useDeviceSelection());
    auto& presets = PresetManager::instance();
    // Stays -1 if no row is ticked, which the assertion below catches before the value is used as
    // an index.
    int tickedRow = -1;
    int documentRow = -1;
    const auto& rows = picker->tableSections().at(0)->rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        auto check = std::dynamic_pointer_cast<CheckMarkCell>(rows[i]);
        if (check->value()) tickedRow = static_cast<int>(i);
        // A row's tag, not its position, is the index into PresetManager, so the row to pick has
        // to be searched for.
        if (presets.presetAt(check->tag())->uuid() == DocumentPreset::classUuid)
            documentRow = static_cast<int>(i);
    }
    ASSERT_GE(tickedRow, 0);
    EXPECT_EQ(presets.presetAt(std::dynamic_pointer_cast<CheckMarkCell>(rows[tickedRow])->tag())->uuid(),
              ReceiptPreset::classUuid);

    picker->didSelectRow(*picker->table(), platform::IndexPath::forRow(documentRow, 0));
    settle();
    // Picking a category also closes the picker and brings the form back.
    EXPECT_EQ(m_navigation->topViewController(), m_screen);
    EXPECT_EQ(row<TextSelectionRow>(0, 1)->value(),
              presets.presetForCategoryUUID(DocumentPreset::classUuid)->title());
    EXPECT_EQ(m_screen->preset()->uuid(), DocumentPreset::classUuid) << "the picker ticks the last pick";
    std::string stored;
    offMain([&] { stored = DocumentStore::documentForUUIDInAnyStore(uuid)->categoryUUID(); });
    EXPECT_EQ(stored, DocumentPreset::classUuid);
}

TEST_F(DocumentDetailsTest, TheICloudSwitchMovesTheDocumentOrSnapsBackWithoutICloud) {
    auto store = local();
    auto cloud = withCloud();
    auto uuid = makeDocument(store, "Lease", { "", "" });
    // Each page gets a real thumbnail and processed file, so the move has files to carry and not
    // just records.
    for (const auto& page : store->documentForUUID(uuid)->sortedPages()) {
        auto path = makeJpeg(page->pageUUID(), 60, 80, 240, 240, 230);
        std::filesystem::copy_file(path, page->thumbnailFileURL());
        std::filesystem::copy_file(path, page->processedFileURL());
    }
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    auto toggle = cloudSwitch();
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isOn());

    // iCloud goes away while the switch shows: flipping it only puts it back.
    std::filesystem::rename(m_container, m_container + ".gone");
    ASSERT_FALSE(Settings::isCloudAvailable());
    toggle->setIsOn(true);
    m_screen->icloudButtonTouched(*toggle);
    EXPECT_FALSE(toggle->isOn());
    // Something that must not happen cannot be waited for, so the loop runs for half a second to
    // give a wrongly started move time to show.
    runFor(0.5);
    EXPECT_TRUE(store->documentForUUID(uuid));
    EXPECT_FALSE(cloud->documentForUUID(uuid));

    std::filesystem::rename(m_container + ".gone", m_container);
    toggle->setIsOn(true);
    m_screen->icloudButtonTouched(*toggle);
    ASSERT_TRUE(pump([&] { return cloud->documentForUUID(uuid) != nullptr; }));
    // The form is reloaded on every turn until the switch reads on. The null check covers a reload
    // in which the row is not there.
    ASSERT_TRUE(pump([&] {
        m_screen->reloadData();
        return cloudSwitch() && cloudSwitch()->isOn();
    }));
    EXPECT_TRUE(m_screen->thumbnailButton()->cloudBadge());
}

// The bar shows (finished pages + share of the current page) / all pages. With four pages, half of
// the first gives 0.5 / 4 = 0.125; two finished and half of the third give 2.5 / 4 = 0.625.
TEST_F(DocumentDetailsTest, TheBarStandsAtDonePagesPlusTheCurrentShareAndTheRunRedrawsTheForm) {
    auto store = local();
    auto uuid = makeDocument(store, "Four", { "", "", "", "" });
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    auto bar = m_screen->ocrProgressBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isHidden());

    startRun("eng");
    EXPECT_EQ(Settings::ocrLanguage(), std::optional<std::string>("eng"));
    EXPECT_FALSE(bar->isHidden());
    EXPECT_FALSE(m_screen->ocrLang()) << "the run took the language";
    waitHalfWay(1);
    EXPECT_FLOAT_EQ(bar->progress(), 0.5f / 4);
    // Lets pages 0 and 1 finish while page 2 stops half-way, which brings the gate's count to 3.
    m_gate->allow(2);
    waitHalfWay(3);
    EXPECT_FLOAT_EQ(bar->progress(), 2.5f / 4);
    m_gate->allow(4);
    waitForRunEnd();
    EXPECT_TRUE(bar->isHidden());
    ASSERT_EQ(m_tasks.size(), 1u);
    EXPECT_EQ(m_tasks[0]->langId, "eng");
    // One task handles all the pages of a run, one after another, so the single task counts four
    // starts.
    EXPECT_EQ(m_tasks[0]->pagesStarted, 4);
    for (const auto& page : pageUUIDs(uuid)) EXPECT_EQ(storedPage(page)->selectedOcrLanguage(), "eng");
    EXPECT_EQ(m_tasks[0].use_count(), 1) << "the run let go of its task";
    ASSERT_TRUE(pump([&] {
        m_screen->reloadData();
        return languageRow()->value() == "English";
    }));
    EXPECT_TRUE(showsShowOCR());
}

TEST_F(DocumentDetailsTest, APageRunRecognisesThatPageOnly) {
    auto store = local();
    auto uuid = makeDocument(store, "Pair", { "", "" });
    auto pages = pageUUIDs(uuid);
    show(DocumentDetailsViewController::withPageUUID(pages[1]));
    // Opened for one page before the run starts. If the run wrongly took the document's other page
    // too, it would be held at the gate instead of ending.
    m_gate->allow(1);
    startRun("deu");
    waitForRunEnd();
    EXPECT_EQ(storedPage(pages[0])->selectedOcrLanguage(), "");
    EXPECT_EQ(storedPage(pages[1])->selectedOcrLanguage(), "deu");
}

TEST_F(DocumentDetailsTest, LeavingTheScreenStopsTheRunAndDonePagesKeepTheirText) {
    auto store = local();
    auto uuid = makeDocument(store, "Four", { "", "", "", "" });
    auto pages = pageUUIDs(uuid);
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    startRun("eng");
    m_gate->allow(2);
    waitHalfWay(3);
    // Leaving cancels the task while page 2 stands at the gate. That page gives up before writing,
    // pages 0 and 1 have already been committed, and page 3 is not asked for.
    m_navigation->popViewController(false);
    settle();
    ASSERT_TRUE(m_tasks[0]->cancel());
    ASSERT_TRUE(pump([&] { return !m_screen->isRecognising(); }));
    EXPECT_EQ(m_tasks[0]->pagesStarted, 3) << "no page after the stopped one is started";
    EXPECT_EQ(storedPage(pages[0])->simpleOcrData(), "text in eng");
    EXPECT_EQ(storedPage(pages[1])->simpleOcrData(), "text in eng");
    EXPECT_EQ(storedPage(pages[2])->simpleOcrData(), "");
    EXPECT_EQ(storedPage(pages[3])->simpleOcrData(), "");
}

TEST_F(DocumentDetailsTest, LeavingTheScreenWhileTheRunWaitsForAPageEndsTheRunThere) {
    // With processing reported as underway, the run waits for the unready page instead of going
    // ahead.
    ReadyPagesWait::setProcessingQuery(
        [](const std::string&) { return ReadyPagesWait::Processing::Underway; });
    auto store = local();
    auto uuid = makeDocument(store, "Two", { "", "" });
    auto second = storedPage(pageUUIDs(uuid)[1]);
    second->setStateIsReady(false);
    ASSERT_TRUE(second->commit());
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    // The gate is open for both pages, so the unready page is the only thing holding the run back.
    m_gate->allow(2);
    startRun("eng");
    settle();
    ASSERT_TRUE(m_screen->isRecognising());
    EXPECT_FALSE(m_screen->ocrProgressBar()->isHidden());
    EXPECT_EQ(m_tasks[0]->pagesStarted, 0) << "a page was recognised before every page was processed";

    m_navigation->popViewController(false);
    settle();
    EXPECT_FALSE(m_screen->isRecognising());
    EXPECT_TRUE(m_screen->ocrProgressBar()->isHidden());
    // The page becomes ready only after the form was left, which is the moment when a run that was
    // merely paused would go on.
    second->setStateIsReady(true);
    ASSERT_TRUE(second->commit());
    settle();
    EXPECT_EQ(m_tasks[0]->pagesStarted, 0) << "the stopped run went on once the page was processed";
    EXPECT_FALSE(m_screen->alert());
}

TEST_F(DocumentDetailsTest, AScreenDestroyedMidRunHearsNothingAndStopsTheRun) {
    auto store = local();
    auto uuid = makeDocument(store, "Two", { "", "" });
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    startRun("eng");
    waitHalfWay(1);
    // Every strong reference held here is then dropped: the navigation, the window's root and the
    // fixture's own. If the weak one expires, nothing in the running recognition owns the screen.
    std::weak_ptr<DocumentDetailsViewController> weak = m_screen;
    m_navigation.reset();
    m_window->setRootViewController(nullptr);
    m_screen.reset();
    settle();
    ASSERT_TRUE(weak.expired());
    EXPECT_TRUE(m_tasks[0]->cancel());
    // The run's last hops arrive with nothing to reach.
    ASSERT_TRUE(pump([&] { return m_tasks[0].use_count() == 1; }));
    settle();
    EXPECT_EQ(storedPage(pageUUIDs(uuid)[0])->simpleOcrData(), "");
}

TEST_F(DocumentDetailsTest, ANewRunStopsTheOlderWithoutTouchingItsTask) {
    auto store = local();
    auto uuid = makeDocument(store, "Three", { "", "", "" });
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    startRun("eng");
    waitHalfWay(1);
    // The first run still stands at its first page and the gate allows none, so it can end only by
    // being cancelled.
    startRun("deu");
    ASSERT_EQ(m_tasks.size(), 2u);
    EXPECT_TRUE(m_tasks[0]->cancel());
    EXPECT_FALSE(m_tasks[1]->cancel());
    // The older run's page made the count 1, so the newer run's first page makes it 2.
    waitHalfWay(2);
    EXPECT_FLOAT_EQ(m_screen->ocrProgressBar()->progress(), 0.5f / 3) << "the bar follows the newer run";
    // Waits until the older run has really let go of its task. Only then do the checks below show
    // that its end did not clear the newer run's state or hide its bar.
    ASSERT_TRUE(pump([&] { return m_tasks[0].use_count() == 1; }));
    EXPECT_TRUE(m_screen->isRecognising()) << "the older run's end leaves the newer going";
    EXPECT_FALSE(m_screen->ocrProgressBar()->isHidden());
    // Indexes count per task, so 3 covers all of the newer run's pages although the older run had
    // started one as well.
    m_gate->allow(3);
    waitForRunEnd();
    EXPECT_EQ(m_tasks[1]->pagesStarted, 3);
    for (const auto& page : pageUUIDs(uuid)) EXPECT_EQ(storedPage(page)->selectedOcrLanguage(), "deu");
}

TEST_F(DocumentDetailsTest, ALanguageNotOnTheDeviceIsDownloadedOnlyWhenTheUserSaysYes) {
    auto store = local();
    show(DocumentDetailsViewController::withDocumentUUID(makeDocument(store, "One", { "" })));

    // No: nothing is fetched, the choice goes.
    m_screen->setOcrLanguage("deu");
    auto prompt = m_screen->alert();
    ASSERT_TRUE(prompt && prompt->isVisible());
    EXPECT_EQ(prompt->title(), "Folivan");
    EXPECT_EQ(prompt->message(),
              "Selected language needs to be downloaded before it can be used. Download now?");
    EXPECT_EQ(prompt->buttonTitleAtIndex(0), "No");
    EXPECT_EQ(prompt->buttonTitleAtIndex(1), "Yes");
    prompt->dismissWithClickedButtonIndex(0, false);
    settle();
    EXPECT_FALSE(m_screen->ocrLang());
    // The last recorded language is the object the form got for this choice.
    EXPECT_EQ(m_languages.back()->downloads, 0);

    // Yes, and the file arrives: the bar goes and the run starts.
    m_screen->setOcrLanguage("deu");
    m_screen->alert()->dismissWithClickedButtonIndex(1, false);
    settle();
    auto language = m_languages.back();
    EXPECT_EQ(language->downloads, 1);
    ASSERT_TRUE(language->bar);
    // Copied because completion clears the language's own pointer, and the test still has to see
    // that the bar left the view.
    auto bar = language->bar;
    EXPECT_EQ(bar->superview(), m_screen->view().get());
    EXPECT_EQ(language->delegate.lock().get(), static_cast<RecognitionLanguageDelegate*>(m_screen.get()));
    // Set before completion is reported, because the form looks at it to decide between starting
    // the run and forgetting the choice.
    language->downloaded = true;
    m_gate->allow(1);
    m_screen->OCRlanguageDownloadComplete(language);
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(language->bar);
    ASSERT_EQ(m_tasks.size(), 1u);
    EXPECT_EQ(m_tasks[0]->langId, "deu");
    waitForRunEnd();

    // A download that ends without a file forgets the choice.
    m_screen->setOcrLanguage("fra");
    m_screen->alert()->dismissWithClickedButtonIndex(1, false);
    settle();
    // Here downloaded is still false, so the same call must end without a new run: the task count
    // stays at the 1 from "deu".
    m_screen->OCRlanguageDownloadComplete(m_languages.back());
    EXPECT_FALSE(m_screen->ocrLang());
    EXPECT_EQ(m_tasks.size(), 1u);
}

TEST_F(DocumentDetailsTest, AFailedDownloadSaysWhyAndForgetsTheChoice) {
    auto store = local();
    show(DocumentDetailsViewController::withDocumentUUID(makeDocument(store, "One", { "" })));
    struct Case {
        std::optional<std::string> status;
        std::optional<std::string> error;
        std::string message;
    };
    // Each case gives just one of the two reasons, a status line or an error text, and the message
    // must end with whichever is present.
    for (const Case& c : { Case{ "HTTP/1.1 404 Not Found", std::nullopt,
                                 "Failed to download language file: HTTP/1.1 404 Not Found" },
                           Case{ std::nullopt, "Connection refused",
                                 "Failed to download language file: Connection refused" } }) {
        m_screen->setOcrLanguage("deu");
        m_screen->alert()->dismissWithClickedButtonIndex(1, false);
        settle();
        auto language = m_languages.back();
        auto bar = language->bar;
        m_screen->OCRlanguageDownloadFailed(language, c.status, c.error);
        auto alert = m_screen->alert();
        ASSERT_TRUE(alert && alert->isVisible());
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
        EXPECT_FALSE(bar->superview());
        EXPECT_FALSE(m_screen->ocrLang());
        // The alert is closed before the next turn, so that the next alert read from the screen is
        // the new download prompt.
        alert->dismissWithClickedButtonIndex(0, false);
        settle();
    }
    EXPECT_TRUE(m_tasks.empty());
}

TEST_F(DocumentDetailsTest, ThePickerGetsTheShownNameAndNoneForgetsTheLanguage) {
    auto store = local();
    show(DocumentDetailsViewController::withDocumentUUID(makeDocument(store, "Mixed", { "eng", "deu" })));
    m_screen->ocrButtonTouched(*languageRow());
    settle();
    ASSERT_TRUE(m_picker);
    EXPECT_EQ(m_navigation->topViewController(), m_picker);
    // The picker receives the text of the language row, so a document with mixed languages hands
    // it "Multiple" rather than a code.
    EXPECT_EQ(m_picker->current, std::optional<std::string>("Multiple"));
    EXPECT_EQ(m_picker->delegate.lock().get(),
              static_cast<RecognitionLanguagePickerDelegate*>(m_screen.get()));
    m_navigation->popViewController(false);
    settle();

    // ocrLanguage follows the saved setting, while ocrLang is the choice still waiting for a run
    // or download. Choosing none clears the setting and leaves no pending choice.
    Settings::setOcrLanguage("eng");
    EXPECT_EQ(m_screen->ocrLanguage(), std::optional<std::string>("eng"));
    m_screen->setOcrLanguage(std::nullopt);
    EXPECT_EQ(Settings::ocrLanguage(), std::nullopt);
    EXPECT_FALSE(m_screen->ocrLang());
}

TEST_F(DocumentDetailsTest, ShowOCRJoinsThePageTextsWithABlankLine) {
    auto store = local();
    auto uuid = makeDocument(store, "Texts", { "eng", "eng", "eng" });
    auto pages = pageUUIDs(uuid);
    offMain([&] {
        auto page = DocumentStore::pageForUUIDInAnyStore(pages[1]);
        // Only the text is emptied and the language stays, so Show OCR is still offered. The empty
        // page must also leave no separator behind: the result is "page 0\n\npage 2", not four
        // line breaks in a row.
        page->setSimpleOcrData("");
        page->commitSilent();
    });
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    ASSERT_TRUE(showsShowOCR());
    m_screen->showOCRTouched(*row<NavigationCell>(1, 1));
    settle();
    ASSERT_TRUE(m_result);
    EXPECT_EQ(m_result->text, "page 0\n\npage 2");
    EXPECT_EQ(m_result->documentUUID, uuid);
    // The result is presented inside a navigation controller of its own, and that controller
    // carries the sheet style and the black bar.
    auto presented = dynamic_cast<platform::NavigationController*>(m_screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(),
              platform::ViewController::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(presented->navigationBar().barStyle(), platform::BarStyle::Black);
    // The sheet is closed before the next form is shown, so the second result is presented from a
    // screen with nothing over it.
    m_screen->dismissViewController(false);
    settle();

    // A page gives its own text and its document.
    show(DocumentDetailsViewController::withPageUUID(pages[2]));
    m_screen->showOCRTouched(*row<NavigationCell>(1, 1));
    settle();
    EXPECT_EQ(m_result->text, "page 2");
    EXPECT_EQ(m_result->documentUUID, uuid);
}

TEST_F(DocumentDetailsTest, OnATabletTheFormDoesNotScroll) {
    auto profile = platform::DeviceProfile::current();
    profile.idiom = platform::DeviceProfile::Idiom::Tablet;
    profile.screenSize = std::pair{ 768.0, 1024.0 };
    // The profile has to be in place before show, so that the form is built for a tablet.
    platform::DeviceProfile::setCurrent(profile);
    auto store = local();
    show(DocumentDetailsViewController::withDocumentUUID(makeDocument(store, "Wide", { "eng" })));
    EXPECT_FALSE(m_screen->table()->isScrollEnabled());
}

// Writes document_details.png into the test's working folder.
TEST_F(DocumentDetailsTest, PictureOfTheDetailsScreen) {
    auto store = local();
    auto cloud = withCloud();
    auto uuid = makeDocument(cloud, "Tenancy agreement", { "eng", "deu", "eng" });
    auto document = cloud->documentForUUID(uuid);
    document->setUploadTargets(std::vector<std::shared_ptr<UploadTarget>>{
        UploadTarget::initWithName("Dropbox", { "/Letters" }, UploadTypeDropbox),
        UploadTarget::initWithName("WebDAV", { "/scans" }, UploadTypeWebDAV) });
    ASSERT_TRUE(document->commitSilent());
    int i = 0;
    for (const auto& page : cloud->documentForUUID(uuid)->sortedPages()) {
        // Each page gets a slightly different tint, from (235, 232, 220) for the first to (205,
        // 232, 240) for the third, so the pages can be told apart in the picture.
        auto path = makeJpeg(page->pageUUID(), 90, 120, 235 - 15 * i, 232, 220 + 10 * i);
        ++i;
        // Without overwrite_existing, copy_file would fail if the page already had a thumbnail
        // file.
        std::filesystem::copy_file(path, page->thumbnailFileURL(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    show(DocumentDetailsViewController::withDocumentUUID(uuid));
    // Gives work still under way on the main loop a second to finish, so the picture shows the
    // completed form.
    runFor(1);
    settle();
    ASSERT_TRUE(cloudSwitch());
    EXPECT_TRUE(cloudSwitch()->isOn());
    EXPECT_TRUE(m_screen->thumbnailButton()->cloudBadge());
    // The picture is for looking at and is not compared with anything; the test's checks are the
    // ones above.
    writePicture(*m_window, "document_details.png");
}

}  // namespace
}  // namespace folivan::testing
