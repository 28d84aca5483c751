/*
 * Builds legacy folders in the sandbox's Documents folder, each with a pages.plist and image
 * files, lets AppDelegate migrate them, and compares the documents, the page files and the folders
 * that are left. Most tests migrate in this process; those that need a read-only folder or a kill
 * start a separate driver on the same sandbox through runDriver(). Open stores are shared by the
 * whole process, so a test that replaces files beneath them first calls
 * DocumentStore::forgetInstances() and opens them again. The rule behind the failure tests is that
 * a folder may go only after its document is saved, so that a later launch can finish what an
 * earlier one could not.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/AppDelegate.h"
#include "app/LegacyFolderMigration.h"
#include "platform/data/ObjectContext.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "storage/BusinessCardPreset.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/ReceiptPreset.h"
#include "storage/WhiteBoardPreset.h"
#include "tests/storage/StoreFixture.h"

namespace folivan::testing {
namespace {

using platform::Dictionary;
using platform::Value;
namespace fs = std::filesystem;

// The C library's null-terminated list of this process's variables. C linkage makes the name mean
// that same object even inside these namespaces.
extern "C" char** environ;

// Adds to the store fixture the means to lay out legacy folders, to take snapshots of files with
// their bytes, and to run the migration here or in another process. Snapshots are maps from name
// to bytes, so one comparison shows a lost, added, renamed or altered file.
class LegacyMigrationTest : public StoreFixture {
protected:
    std::string documents() { return platform::Sandbox::documentsPath(); }

    // A legacy folder with the list and one small file for every name the list gives.
    std::string legacyFolder(const std::string& name, const Dictionary& list,
                             const std::vector<std::string>& files) {
        std::string folder = documents() + "/" + name;
        platform::makeDirectories(folder);
        platform::PropertyList::write(Value(list), folder + "/pages.plist",
                                      platform::PropertyList::Format::XML);
        // Two bytes are enough: these tests look at whether files exist and what bytes they hold,
        // without decoding them.
        for (const auto& file : files) platform::writeFileAtomically(folder + "/" + file, { 'x', 'y' });
        return folder;
    }
    // An entry whose file names all come from n. The sizes are chosen to show the conversion:
    // 254.0 and 508.0 come out as 10.0 and 20.0, a division by 25.4, while the fraction in an
    // ocrWidth of 10.7 is cut to give 10.
    static Dictionary pageEntry(const std::string& n) {
        return Dictionary{ { "width", 254.0 },
                           { "height", 508.0 },
                           { "imagePath", n + ".jpg" },
                           { "hqScannedImage", n + "-hq.jpg" },
                           { "originalImage", n + "-orig.jpg" },
                           { "thumbPath", n + "-thumb.jpg" },
                           { "ocrText", "" },
                           { "ocrWidth", 10.7 },
                           { "ocrHeight", 20.2 } };
    }
    // Two folders whose files each hold their own name, so that a misplaced image shows.
    void makeTwoLegacyFolders() {
        // Just one of the five pages names a text file, so both kinds of entry, with and without
        // ocrPath, go through the same run.
        Dictionary withText = pageEntry("a");
        withText["ocrPath"] = "a.ocr";
        legacyFolder(
            "doc1", { { "pages", 2 }, { "1", withText }, { "2", pageEntry("b") }, { "title", "First" } }, {});
        legacyFolder("doc2",
                     { { "pages", 3 },
                       { "1", pageEntry("c") },
                       { "2", pageEntry("d") },
                       { "3", pageEntry("e") },
                       { "title", "Second" } },
                     {});
        // The lists above were written without files; here each page gets its four images, holding
        // their own names as bytes. The comparison of letters picks the folder: "b" < "c" goes to
        // doc1, "c" and later to doc2.
        for (std::string page : { "a", "b", "c", "d", "e" }) {
            std::string folder = documents() + (page < "c" ? "/doc1/" : "/doc2/");
            for (const std::string& name :
                 { page + ".jpg", page + "-hq.jpg", page + "-orig.jpg", page + "-thumb.jpg" })
                platform::writeFileAtomically(folder + name, platform::Data(name.begin(), name.end()));
        }
        platform::writeFileAtomically(documents() + "/doc1/a.ocr", { 'o', 'c', 'r' });
    }
    // Every file of the legacy folders, with its bytes.
    std::map<std::string, platform::Data> legacyFiles() {
        std::map<std::string, platform::Data> files;
        for (const auto& entry : fs::recursive_directory_iterator(documents())) {
            // Keys are paths below Documents, such as "doc1/a.jpg". The prefix keeps out whatever
            // else lies there, and a file that cannot be read counts as empty instead of missing.
            std::string relative = fs::relative(entry.path(), documents()).string();
            if (relative.starts_with("doc") && entry.is_regular_file())
                files[relative] = platform::readFile(entry.path().string()).value_or(platform::Data());
        }
        return files;
    }
    // Exactly the two documents of makeTwoLegacyFolders(), every page with its own image and thumbnail,
    // and no legacy folder left, nor any in flight.
    void expectTwoMigratedDocuments() {
        // Reopened so that the check sees what reached the disk, also when another process did the
        // migration.
        auto store = reopenStore();
        auto documentList = store->documentList();
        ASSERT_EQ(documentList.size(), 2u);
        std::map<std::string, std::vector<std::string>> expected{ { "First", { "a", "b" } },
                                                                  { "Second", { "c", "d", "e" } } };
        for (const auto& document : documentList) {
            SCOPED_TRACE(document->documentName());
            // Checked before the lookup below, because operator[] would add an empty entry for an
            // unexpected title.
            ASSERT_EQ(expected.count(document->documentName()), 1u);
            const auto& names = expected[document->documentName()];
            auto pages = document->sortedPages();
            ASSERT_EQ(pages.size(), names.size());
            for (size_t i = 0; i < pages.size(); ++i) {
                std::string image = names[i] + ".jpg", thumbnail = names[i] + "-thumb.jpg";
                // The image's bytes are its old name, so page 1 of "Second" must hold "c.jpg";
                // pages in the wrong order or files swapped between documents fail here.
                EXPECT_EQ(platform::readFile(pages[i]->processedFileURL()),
                          platform::Data(image.begin(), image.end()));
                EXPECT_EQ(platform::readFile(pages[i]->thumbnailFileURL()),
                          platform::Data(thumbnail.begin(), thumbnail.end()));
            }
        }
        EXPECT_TRUE(legacyFiles().empty());
        EXPECT_FALSE(fs::exists(documents() + "/" + LegacyFolderMigration::inFlightListName));
        // legacyFiles() sees regular files alone, so an emptied folder left behind would escape
        // it; this loop looks at the directory entries themselves. It also refuses folders set
        // aside as failed, since both of these can be migrated.
        for (const auto& entry : fs::directory_iterator(documents())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("doc")) << entry.path();
            EXPECT_FALSE(entry.path().filename().string().starts_with("migration-failed-")) << entry.path();
        }
    }
    // Runs the migration driver on this sandbox with the extra environment; its exit status, or 128 and the
    // signal that ended it.
    int runDriver(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {}) {
        // The caller's variables and the sandbox's home go in first, so that they win over
        // inherited ones of the same name.
        std::vector<std::string> variables = environment;
        variables.push_back("FOLIVAN_HOME=" + m_root);
        auto overridden = [&](const std::string& variable) {
            // The name is compared with its "=": "KILL_AT_STEP=3" gives "KILL_AT_STEP=", which a
            // longer name with the same beginning does not match.
            std::string name = variable.substr(0, variable.find('=') + 1);
            return std::any_of(variables.begin(), variables.end(),
                               [&](const std::string& own) { return own.starts_with(name); });
        };
        for (char** variable = environ; *variable; ++variable) {
            // An overridden variable is left out altogether; with two entries of one name, which
            // of them counts would depend on how the child searches.
            if (!overridden(*variable)) variables.push_back(*variable);
        }
        std::vector<char*> envp, argv{ const_cast<char*>(MIGRATION_DRIVER) };
        // The arrays hold pointers into the strings, so variables must not grow or change from
        // here until the process has been started. Both arrays end with a null pointer, as
        // posix_spawn expects.
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        // Copied because argv takes pointers to writable characters and the arguments are const.
        std::vector<std::string> words = arguments;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::string log = m_root + "/driver.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened for appending, so that several runs of one test stay readable one after the
        // other. Standard error is joined to it in the next action, which needs descriptor 1 to be
        // the log by then.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, MIGRATION_DRIVER, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns an error number instead of setting a status; -1 cannot be mistaken
        // for an exit status or a signal.
        if (spawned != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by SIGKILL, signal 9, gives 137, so a kill can be told from an ordinary
        // failure.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string driverLog() {
        // A driver that left no log gives an empty text, so this can be used in any failure
        // message.
        auto bytes = platform::readFile(m_root + "/driver.log").value_or(platform::Data());
        return std::string(bytes.begin(), bytes.end());
    }

    // What a backup or sync tool that copies only the database file brings back, copied now while the
    // store is open and its journal may hold the last commits; brought back after the store is closed.
    std::string copyDatabaseFileAlone() {
        std::string copy = m_root + "/database-file-alone";
        fs::copy_file(localDatabasePath(), copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    void bringBackWithoutJournal(const std::string& copy) {
        // Work still queued on the main loop is let through first, then the stores are closed;
        // replacing the file under an open connection would mix two states of the database.
        runMainLoopFor(1);
        DocumentStore::forgetInstances();
        // A journal left from the newer state does not belong to the older file and must not be
        // read with it. Removing a file that is not there is no error, so it does not matter
        // whether closing already removed them.
        for (const char* suffix : { "-wal", "-shm" }) fs::remove(localDatabasePath() + suffix);
        // The copy was taken before the store closed, so whatever closing moved from the journal
        // into the file is overwritten again.
        fs::copy_file(copy, localDatabasePath(), fs::copy_options::overwrite_existing);
    }
    // The page files of the Documents folder, each with its bytes.
    std::map<std::string, platform::Data> pageFiles() {
        std::map<std::string, platform::Data> files;
        for (const auto& entry : fs::directory_iterator(documents())) {
            std::string name = entry.path().filename().string();
            // Looks at the top of Documents without descending, so images still inside legacy
            // folders are not counted as page files.
            if (name.ends_with(".jpg") || name.ends_with("_ocr.plist"))
                files[name] = platform::readFile(entry.path().string()).value_or(platform::Data());
        }
        return files;
    }

    std::vector<std::shared_ptr<Document>> migrate() {
        // The local store has to be ready first: a call before that is ignored. The delegate is a
        // new one each time because one delegate migrates once.
        auto store = readyStore();
        AppDelegate delegate;
        delegate.migrateOldFolivanData({});
        runMainLoopFor(1);
        return store->documentList();
    }
};

TEST_F(LegacyMigrationTest, TwoPageFolderBecomesOneReadyLocalDocument) {
    Dictionary list{ { "pages", 2 },       { "1", pageEntry("a") }, { "2", pageEntry("b") },
                     { "title", "Taxes" }, { "date", 86400 },       { "latitude", 1.5 },
                     { "longitude", 2.5 }, { "altitude", 3.9 },     { "typeuid", 6 } };
    std::string folder = legacyFolder("doc1", list,
                                      { "a.jpg", "a-hq.jpg", "a-orig.jpg", "a-thumb.jpg", "b.jpg", "b-hq.jpg",
                                        "b-orig.jpg", "b-thumb.jpg" });
    auto documentsAfter = migrate();
    ASSERT_EQ(documentsAfter.size(), 1u);
    auto document = documentsAfter.front();
    EXPECT_EQ(document->documentName(), "Taxes");
    EXPECT_EQ(document->categoryUUID(), ReceiptPreset::classUuid);
    EXPECT_TRUE(document->stateIsReady());
    // The largest signed 32-bit number, which a migrated document gets whatever its list says.
    EXPECT_EQ(document->documentNumber(), 2147483647);
    auto pages = document->sortedPages();
    ASSERT_EQ(pages.size(), 2u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto& page = pages[i];
        // The list counts its pages from "1", the document from 0: entry "1" becomes page 0.
        EXPECT_EQ(page->pageNumber(), static_cast<std::int64_t>(i));
        EXPECT_TRUE(page->stateIsReady());
        // Stays false even though the folder had an original image for each page.
        EXPECT_FALSE(page->stateIsOriginalSaved());
        EXPECT_DOUBLE_EQ(page->selectedSizeWidth(), 10.0);
        EXPECT_DOUBLE_EQ(page->selectedSizeHeight(), 20.0);
        // The altitude of 3.9 loses its fraction; it is not rounded to 4.
        EXPECT_EQ(page->locationAltitude(), 3);
        EXPECT_EQ(page->ocrWidth(), 10);
        EXPECT_EQ(page->simpleOcrData(), "");
        EXPECT_TRUE(platform::fileExists(page->processedFileURL()));
        EXPECT_TRUE(platform::fileExists(page->thumbnailFileURL()));
    }
    EXPECT_FALSE(fs::exists(folder));
    // Migrated pages arrive finished. One left in this list would be processed again although its
    // picture is already there.
    EXPECT_TRUE(DocumentStore::localInstance()->pagesInNeedOfProcessing().empty());
}

// The folders go once their documents are in place, so their documents must be in the database file
// itself by then: a file brought back without its journal still holds every one.
TEST_F(LegacyMigrationTest, ADatabaseFileBroughtBackWithoutItsJournalHoldsEveryMigratedDocument) {
    std::map<std::string, int> pagesByTitle;
    for (int i = 0; i < 12; ++i) {
        std::string n = std::to_string(i);
        // Alternates one and two pages: twelve folders give 6 + 12 = 18 pages, and with an image
        // and a thumbnail for each, the 36 files expected below.
        int pages = 1 + i % 2;
        Dictionary list{ { "pages", pages }, { "title", "Folder " + n } };
        std::vector<std::string> files;
        for (int p = 1; p <= pages; ++p) {
            std::string page = n + "-" + std::to_string(p);
            list[std::to_string(p)] = pageEntry(page);
            // The entries also name scanned and original images that are not written here; their
            // absence must not hold a folder back.
            files.insert(files.end(), { page + ".jpg", page + "-thumb.jpg" });
        }
        legacyFolder("doc" + n, list, files);
        pagesByTitle["Folder " + n] = pages;
    }
    ASSERT_EQ(migrate().size(), 12u);
    EXPECT_TRUE(legacyFiles().empty());
    auto filesBefore = pageFiles();
    ASSERT_EQ(filesBefore.size(), 36u);

    // The argument is evaluated first, so the copy is made while the store is still open and the
    // journal may still hold commits.
    bringBackWithoutJournal(copyDatabaseFileAlone());

    // Starts the captured lines afresh, so that the check for an alert below covers this launch
    // alone.
    platform::ConsoleCapture::start();
    auto store = readyStore();
    AppDelegate().migrateOldFolivanData({});
    DocumentStore::waitForSetUp();
    auto documentList = store->documentList();
    ASSERT_EQ(documentList.size(), 12u);
    for (const auto& document : documentList) {
        SCOPED_TRACE(document->documentName());
        ASSERT_EQ(pagesByTitle.count(document->documentName()), 1u);
        auto pages = document->sortedPages();
        EXPECT_EQ(static_cast<int>(pages.size()), pagesByTitle[document->documentName()]);
        for (const auto& page : pages) {
            EXPECT_TRUE(platform::fileExists(page->processedFileURL()));
            EXPECT_TRUE(platform::fileExists(page->thumbnailFileURL()));
        }
    }
    // Asked from both sides: every document and its files are there, and no page file is without a
    // page in the database.
    EXPECT_TRUE(unlistedPages(store).empty());
    EXPECT_FALSE(consoleHas("Alert:"));
    EXPECT_EQ(pageFiles(), filesBefore);
}

// Each commit of the migration costs syncs and a checkpoint: many folders go into one, not one each.
TEST_F(LegacyMigrationTest, ManyFoldersAreSavedInOneCommit) {
    constexpr int folders = 40;
    for (int i = 0; i < folders; ++i) {
        std::string n = std::to_string(i);
        legacyFolder("doc" + n, { { "pages", 1 }, { "1", pageEntry(n) }, { "title", "Folder " + n } },
                     { n + ".jpg", n + "-thumb.jpg" });
    }
    auto store = readyStore();
    int commits = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::ObjectContextDidSaveNotification, nullptr, [&](const platform::Notification& saved) {
            // Saves of contexts on other stores are announced under the same name; comparing
            // coordinators counts those of the local store alone.
            auto context = static_cast<const platform::ObjectContext*>(saved.object);
            if (context->persistentStoreCoordinator() == store->persistentStoreCoordinator()) ++commits;
        });
    AppDelegate().migrateOldFolivanData({});
    // The observer refers to local variables of this test, so it must be gone before they are.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(store->documentList().size(), static_cast<size_t>(folders));
    EXPECT_TRUE(legacyFiles().empty());
    // Forty folders in one batch leave room for one further save, far from the forty that a commit
    // for each folder would take.
    EXPECT_LE(commits, 2) << "a commit for each folder";
}

// Ordinary commits stay in the journal for a while: a file brought back without it lacks the last
// documents, whose page files are all kept and the person told of them, once.
TEST_F(LegacyMigrationTest, PageFilesTheDatabaseNoLongerListsAreKeptAndToldOfOnce) {
    auto store = readyStore();
    auto makeDocument = [&](int pages) {
        auto first = store->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        std::vector<std::string> uuids;
        for (int p = 0; p < pages; ++p) {
            // The first page brings its document into being; the others are added to that
            // document.
            auto page = p == 0 ? first : store->createNewPageForDocument(first->document());
            page->setStateIsReady(true);
            for (const auto& path :
                 { page->processedFileURL(), page->thumbnailFileURL(), page->ocrDataURL() })
                platform::writeFileAtomically(path, platform::Data(path.begin(), path.end()));
            uuids.push_back(page->pageUUID());
        }
        first->document()->setStateIsReady(true);
        EXPECT_TRUE(first->document()->commit());
        return std::make_pair(first->document()->documentUUID(), uuids);
    };
    std::string kept = makeDocument(2).first;
    store = reopenStore();  // its closing puts the first document in the file itself
    std::vector<std::string> lostPages;
    for (int pages : { 1, 3 }) {
        auto made = makeDocument(pages).second;
        lostPages.insert(lostPages.end(), made.begin(), made.end());
    }
    // Sorted to match the list from unlistedPages(), which is compared element by element.
    std::sort(lostPages.begin(), lostPages.end());
    auto filesBefore = pageFiles();
    // Documents of 2, 1 and 3 pages make 6 pages with three files each.
    ASSERT_EQ(filesBefore.size(), 18u);

    bringBackWithoutJournal(copyDatabaseFileAlone());

    // The same files are unlisted at both launches, yet the alert may appear at the first alone.
    // The 4 pages it names are the 1 + 3 of the two lost documents; the kept document's 2 pages
    // are not among them.
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch == 0 ? "first launch" : "second launch");
        DocumentStore::forgetInstances();
        platform::ConsoleCapture::start();
        store = readyStore();
        AppDelegate().migrateOldFolivanData({});
        DocumentStore::waitForSetUp();
        auto documentList = store->documentList();
        ASSERT_EQ(documentList.size(), 1u);
        EXPECT_EQ(documentList.front()->documentUUID(), kept);
        EXPECT_EQ(unlistedPages(store), lostPages);
        EXPECT_EQ(consoleHas("Alert: Some pages are not in the library The files of 4 pages"), launch == 0);
        EXPECT_EQ(pageFiles(), filesBefore);
    }
}

TEST_F(LegacyMigrationTest, CategoryCodes) {
    // Codes 0 and 3 both give the plain document category, while -1 stands for a code outside the
    // known ones and falls to the miscellaneous category, as 8 does.
    struct Case {
        int code;
        const char* category;
    } cases[] = { { 0, DocumentPreset::classUuid },     { 3, DocumentPreset::classUuid },
                  { 5, BusinessCardPreset::classUuid }, { 6, ReceiptPreset::classUuid },
                  { 7, WhiteBoardPreset::classUuid },   { 8, MiscPreset::classUuid },
                  { -1, MiscPreset::classUuid } };
    for (const auto& c : cases) {
        legacyFolder("doc" + std::to_string(c.code),
                     { { "pages", 1 },
                       { "1", pageEntry("p") },
                       { "title", std::to_string(c.code) },
                       { "typeuid", c.code } },
                     { "p.jpg" });
    }
    auto migrated = migrate();
    ASSERT_EQ(migrated.size(), std::size(cases));
    for (const auto& c : cases) {
        auto found = std::find_if(migrated.begin(), migrated.end(),
                                  [&](const auto& d) { return d->documentName() == std::to_string(c.code); });
        ASSERT_NE(found, migrated.end());
        EXPECT_EQ((*found)->categoryUUID(), c.category) << c.code;
    }
}

TEST_F(LegacyMigrationTest, OnlyDocFoldersWithAReadableListAndPagesAreMigrated) {
    // Complete apart from its capital letter: the prefix is compared with regard to case, so this
    // folder is left alone.
    legacyFolder("Doc2", { { "pages", 1 }, { "1", pageEntry("p") } }, { "p.jpg" });
    legacyFolder("docEmpty", { { "pages", 0 } }, {});
    // A plain file whose name begins with "doc" is tried like a folder; there is no list to read
    // in it, which gives the first message below.
    platform::writeFileAtomically(documents() + "/document.txt", { 'h', 'i' });
    // A negative count must yield no document, even with a valid entry "1" present.
    legacyFolder("docNegative", { { "pages", -3 }, { "1", pageEntry("p") } }, { "p.jpg" });
    EXPECT_TRUE(migrate().empty());
    EXPECT_TRUE(fs::exists(documents() + "/Doc2"));
    EXPECT_TRUE(fs::exists(documents() + "/docEmpty"));
    EXPECT_TRUE(fs::exists(documents() + "/document.txt"));
    EXPECT_TRUE(consoleHas("Unable to read pages.plist at "));
    EXPECT_TRUE(consoleHas("Document has no pages"));
}

TEST_F(LegacyMigrationTest, MalformedListsAreReadOnlyAsFarAsTheyGo) {
    // The count does not fit 32 bits and exceeds the entries by far, so it cannot serve as the
    // number of pages. Entry 2 is no dictionary and 3 is absent; both are passed over, and 1 and 4
    // make the two pages.
    Dictionary list{
        { "pages", 1000000000000LL }, { "1", pageEntry("a") }, { "2", "not a page" }, { "4", pageEntry("b") }
    };
    legacyFolder("docOdd", list, { "a.jpg", "b.jpg" });
    auto migrated = migrate();
    ASSERT_EQ(migrated.size(), 1u);
    EXPECT_EQ(migrated.front()->pages().size(), 2u);
}

TEST_F(LegacyMigrationTest, MissingImageFallsBackToTheScannedOneAndAFolderWithoutImagesIsKept) {
    // The entry names "a.jpg", which is missing; the scanned image "a-hq.jpg" takes its place as
    // the processed picture.
    legacyFolder("docHq", { { "pages", 1 }, { "1", pageEntry("a") } }, { "a-hq.jpg" });
    auto migrated = migrate();
    ASSERT_EQ(migrated.size(), 1u);
    EXPECT_TRUE(platform::fileExists(migrated.front()->sortedPages().front()->processedFileURL()));
    EXPECT_FALSE(fs::exists(documents() + "/docHq"));

    legacyFolder("docBare", { { "pages", 1 }, { "1", pageEntry("a") } }, { "a-thumb.jpg" });
    AppDelegate delegate;
    // Called directly with a new delegate. A thumbnail alone gives no page, so the folder is
    // renamed with its content instead of being deleted; under the new name it no longer begins
    // with "doc" and later launches do not try it again.
    delegate.processOldDataDir(documents() + "/docBare");
    EXPECT_FALSE(fs::exists(documents() + "/docBare"));
    EXPECT_TRUE(fs::exists(documents() + "/migration-failed-docBare/pages.plist"));
}

TEST_F(LegacyMigrationTest, NamesThatLeaveTheFolderAreRefused) {
    std::string outside = m_root + "/outside.jpg";
    platform::writeFileAtomically(outside, { 'k' });
    Dictionary page = pageEntry("a");
    // The four names cover a path that climbs out, an absolute path, and the two special directory
    // names. The migration moves files, so following either path would take outside.jpg from its
    // place. With no name accepted the folder has no image and is set aside as failed.
    page["imagePath"] = "../../outside.jpg";
    page["originalImage"] = "/" + outside;
    page["hqScannedImage"] = "..";
    page["thumbPath"] = ".";
    legacyFolder("docEvil", { { "pages", 1 }, { "1", page } }, {});
    migrate();
    EXPECT_TRUE(platform::fileExists(outside));
    EXPECT_TRUE(fs::exists(documents() + "/migration-failed-docEvil"));
}

TEST_F(LegacyMigrationTest, WaitsForTheLocalStoreAndRunsOncePerLaunch) {
    legacyFolder("docLater", { { "pages", 1 }, { "1", pageEntry("a") } }, { "a.jpg" });
    AppDelegate delegate;
    // Called before the local store is ready: this must change nothing and must not use up the one
    // run the delegate has.
    delegate.migrateOldFolivanData({});
    EXPECT_TRUE(consoleHas("Migration: non-local store ready. Ignoring."));
    EXPECT_TRUE(fs::exists(documents() + "/docLater"));
    readyStore();
    delegate.migrateOldFolivanData({});
    EXPECT_FALSE(fs::exists(documents() + "/docLater"));
    legacyFolder("docSecond", { { "pages", 1 }, { "1", pageEntry("a") } }, { "a.jpg" });
    // The same delegate again, with the store ready and a new folder waiting: the run was spent
    // above, so the folder stays for another launch.
    delegate.migrateOldFolivanData({});
    EXPECT_TRUE(fs::exists(documents() + "/docSecond"));
}

TEST_F(LegacyMigrationTest, AFullDiskLeavesEveryFolderAndTheDatabaseAsTheyWere) {
    // The disk fills before the main thread's first read of the library, so that the migration's reads
    // already fail, or after it, so that its saves do.
    for (bool readBefore : { false, true }) {
        SCOPED_TRACE(readBefore ? "library read before the disk filled" : "nothing read before");
        // The second round starts from an empty folder. The stores are closed before their files
        // are deleted.
        DocumentStore::forgetInstances();
        fs::remove_all(documents());
        fs::create_directories(documents());
        platform::ConsoleCapture::start();
        auto existingPage = readyStore()->createNewOrphanPageForCategory(DocumentPreset::classUuid);
        // A finished page: a start removes one whose original was never saved.
        existingPage->setStateIsReady(true);
        existingPage->document()->setStateIsReady(true);
        std::string existing = existingPage->document()->documentUUID();
        ASSERT_TRUE(DocumentStore::localInstance()->documentForUUID(existing)->commit());
        // Reopened, so that the journal starts empty and every write of the migration must make the file
        // grow.
        auto store = reopenStore();
        if (readBefore) {
            // This read is what separates the two rounds: the library is then loaded before the
            // limit applies, and the first thing to fail is the save.
            ASSERT_EQ(store->documentList().size(), 1u);
        }
        makeTwoLegacyFolders();
        // Taken with the bytes, so a file moved out and back again must also be unchanged in
        // content.
        auto before = legacyFiles();

        // A file size limit stands in for a disk with just room for the folder's small marker.
        withFileSizeLimit(1024, [] { AppDelegate().migrateOldFolivanData({}); });

        // This message belongs to a failed save. In the other round the reads fail earlier, and
        // the unchanged folders and database are what is checked.
        if (readBefore) {
            EXPECT_TRUE(consoleHas("was not saved; the folder stays for the next launch"));
        }
        EXPECT_EQ(legacyFiles(), before);
        // The documents that could not be saved must be dropped from the context as well; left
        // there, they would go out with the next successful commit.
        EXPECT_FALSE(store->threadManagedObjectContext()->hasChanges());
        auto reopened = reopenStore()->documentList();
        ASSERT_EQ(reopened.size(), 1u);
        EXPECT_EQ(reopened.front()->documentUUID(), existing);

        // With room again, the next launch migrates both.
        AppDelegate().migrateOldFolivanData({});
        // The document from before and one for each of the two folders.
        EXPECT_EQ(DocumentStore::localInstance()->documentList().size(), 3u);
        EXPECT_TRUE(legacyFiles().empty());
    }
}

TEST_F(LegacyMigrationTest, AReadOnlyDocumentsFolderLeavesEveryFolderAndTheDatabaseAsTheyWere) {
    readyStore();
    makeTwoLegacyFolders();
    // Closed before the copy, so that the database files are at rest and the driver is the one
    // process using them.
    DocumentStore::forgetInstances();
    std::string database = localDatabasePath(), kept = m_root + "/database-before";
    ASSERT_TRUE(platform::PersistentStoreCoordinator::copyStoreFiles(database, kept));
    auto before = legacyFiles();

    int status = runDriver({ "--read-only-documents" });
    // Given back before any check that can leave the test, since neither the second run nor the
    // removal of the sandbox could work in a read-only folder.
    fs::permissions(documents(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    if (status == 77) GTEST_SKIP() << "the Documents folder could not be made read-only";
    ASSERT_EQ(status, 0) << driverLog();
    EXPECT_NE(driverLog().find("ready=0"), std::string::npos);
    EXPECT_EQ(legacyFiles(), before);
    // Compares the files themselves: a launch that cannot migrate must not have written to the
    // database at all.
    EXPECT_TRUE(platform::PersistentStoreCoordinator::sameStoreFiles(database, kept));

    ASSERT_EQ(runDriver({}), 0) << driverLog();
    expectTwoMigratedDocuments();
}

// One folder to a commit, and both in one: each a test of its own, for a launch at every step of both
// takes minutes on a loaded machine.
class LegacyMigrationKillTest : public LegacyMigrationTest, public ::testing::WithParamInterface<int> {};

TEST_P(LegacyMigrationKillTest, AKillAtAnyStepThenALaunchGivesOneDocumentPerFolder) {
    const char* runOptions = std::getenv("ASAN_OPTIONS");
    // Existing options are joined with a colon, so "a=1" becomes "a=1:verify_asan_link_order=0";
    // an unset or empty variable adds no stray separator.
    const std::string asanOptions = runOptions && *runOptions ? std::string(runOptions) + ":" : "";
    std::string batch = "--batch-size=" + std::to_string(GetParam());
    int step = 1;
    // The number of steps is not known beforehand: each round kills one step later, until a run
    // gets to its end. The bound of 1000 keeps a run that can never finish from looping forever.
    for (;; ++step) {
        SCOPED_TRACE(::testing::Message() << batch << ", killed before step " << step);
        ASSERT_LT(step, 1000);
        // The previous round's check opened the stores in this process; they are closed before the
        // folder is emptied and both processes start anew.
        DocumentStore::forgetInstances();
        fs::remove_all(documents());
        fs::create_directories(documents());
        makeTwoLegacyFolders();
        int first =
            runDriver({ batch }, { "LD_PRELOAD=" KILL_AT_STEP_LIBRARY, "KILL_AT_STEP=" + std::to_string(step),
                                   // A sanitizer build wants its runtime first; the preloaded module uses
                                   // none. The run's own options (where reports go) stay.
                                   "ASAN_OPTIONS=" + asanOptions + "verify_asan_link_order=0" });
        ASSERT_TRUE(first == 0 || first == 128 + SIGKILL) << first << driverLog();
        // The second launch has no kill and must finish from whatever the first left: folders
        // untouched, in flight, or already in the database. A folder migrated twice would show as
        // a third document.
        ASSERT_EQ(runDriver({ batch }), 0) << driverLog();
        expectTwoMigratedDocuments();
        // An assertion that fails inside the helper leaves the helper alone, so the test asks here
        // whether to stop and shows the log of this step.
        if (HasFailure()) FAIL() << driverLog();
        // Each round starts a new log, so a failure prints the runs of its own step and not those
        // of all steps before it.
        fs::remove(m_root + "/driver.log");
        // A run that was not killed had fewer steps than this: every point has been tried.
        if (first == 0) break;
    }
    // If the preloaded library did not take effect, the very first run would end with 0 and the
    // loop would stop at step 1 having tried nothing. Reaching more than 20 steps shows that kills
    // really took place.
    EXPECT_GT(step, 20);
}

// With 1 the two folders are saved in separate commits, so a kill can fall between them; with 2
// they share one.
INSTANTIATE_TEST_SUITE_P(FoldersToACommit, LegacyMigrationKillTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace folivan::testing
