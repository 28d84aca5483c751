// The uploader puts a document's PDF under its export name into the chosen folder of the stored account on
// the Apache fixture: folders joined to the account's path, replacement that never loses the old file
// (also on a server that keeps a cut upload's part), the failures with and without a banner, and no
// temporary file left.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/Settings.h"
#include "export/webdav/WebDAVRemoteObject.h"
#include "export/webdav/WebDAVSession.h"
#include "export/webdav/WebDAVUploader.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/export/webdav/FakeWebDAVServer.h"
#include "tests/export/webdav/WebDAVFixture.h"
#include "tests/platform/graphics/CompressedJpeg.h"

namespace folivan::testing {
namespace {

// Gives each test a committed one-page document named "Rechnung 42", an empty "Scans" folder and a
// stored account whose path is "/dav". Tests call upload() with a folder and then look at the
// server's files, its log, the console and the temporary folder.
class WebDAVUploaderTest : public WebDAVFixture {
protected:
    void SetUp() override {
        WebDAVFixture::SetUp();
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->setRootViewController(std::make_shared<platform::ViewController>());
        m_window->makeKeyAndVisible();
        m_store = readyStore();
        m_document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        m_document->setDocumentName("Rechnung 42");
        auto page = m_store->createNewPageForDocument(m_document);
        page->setSelectedSizeWidth(210);
        page->setSelectedSizeHeight(297);
        // Noise does not compress, so the PDF is well over the 1024 bytes that /dav/small takes.
        std::vector<std::uint8_t> pixels(120 * 160 * 3);
        // The fixed seed makes the same pixels in each run, so the size of the PDF does not change
        // between runs.
        std::minstd_rand random(7);
        for (auto& p : pixels) p = std::uint8_t(random());
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // half-built document.
        ASSERT_TRUE(platform::writeFileAtomically(page->processedFileURL(),
                                                  compressed(pixels, 120, 160, TJPF_RGB, TJSAMP_444)));
        ASSERT_TRUE(page->commitSilent());
        ASSERT_TRUE(m_document->commitSilent());
        m_server.makeFolder("Scans");
        store(m_server.httpURL() + "/dav");
    }
    void TearDown() override {
        m_window->setRootViewController(nullptr);
        m_window.reset();
        WebDAVFixture::TearDown();
    }

    // Leaves exactly one stored account. The uploader is given only a document and a folder, so it
    // has to find the address here; tests call this again to point it at another server.
    void store(const std::string& url) {
        WebDAVProfile::removeAllProfiles();
        profile(url)->save();
    }

    // Runs the upload on a thread of its own, as the upload queue does, while the main loop turns.
    bool upload(const std::string& folder, const std::string& uuid = {}) {
        auto uploader = WebDAVUploader::init();
        uploader->setDocumentUUID(uuid.empty() ? m_document->documentUUID() : uuid);
        uploader->setPath(folder);
        // The flag is atomic because the main loop reads it while the worker runs. The result can
        // be a plain bool: it is read only after the join.
        std::atomic<bool> done{ false };
        bool result = false;
        std::thread worker([&] {
            result = uploader->uploadPDF();
            done = true;
        });
        // Joining straight away would block the main thread, and anything the worker hands to the
        // main loop would then wait forever.
        EXPECT_TRUE(runMainLoopUntil([&] { return done.load(); }, 60));
        worker.join();
        // Lets work that was queued at the very end, such as a banner, run before the test looks
        // for it.
        runMainLoopFor(0.1);
        return result;
    }

    bool bannerSays(const std::string& text) { return consoleHas("Banner alert display: " + text); }
    // A folder that does not exist counts as empty. If it cannot be read, is_empty returns false
    // and the expectation fails.
    bool temporaryFolderIsEmpty() {
        std::error_code error;
        auto folder = platform::Sandbox::temporaryPath();
        return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder, error);
    }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<Document> m_document;
};

// The chosen folder is relative to the account's path even with a leading slash: "/Scans" lands in
// "/dav/Scans/" and "/" in "/dav/" itself.
TEST_F(WebDAVUploaderTest, TheDestinationIsJoinedToTheAccountsPath) {
    EXPECT_TRUE(upload("/Scans"));
    EXPECT_EQ(readBack(m_server.davFolder() + "/Scans/Rechnung 42.pdf").substr(0, 5), "%PDF-");
    EXPECT_TRUE(bannerSays("WebDAV upload succeed"));
    EXPECT_TRUE(upload("/"));
    EXPECT_EQ(readBack(m_server.davFolder() + "/Rechnung 42.pdf").substr(0, 5), "%PDF-");
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

// ".pdf" takes 4 of the 255 bytes and leaves 251. Single-byte letters fill all of them, but 251 /
// 3 leaves room for only 83 of the three-byte characters, which makes a name of 249 + 4 = 253
// bytes. Cutting at byte 251 would split a character.
TEST_F(WebDAVUploaderTest, LongTitlesUploadUnderNamesThatFitTheServersFolder) {
    std::string cjk;  // 90 characters of three bytes
    for (int i = 0; i < 90; ++i) cjk += "\u66F8";
    struct Case {
        std::string title, name;
    };
    // The file's name keeps the title's whole characters that fit 255 bytes with ".pdf".
    const Case cases[] = { { std::string(255, 'w'), std::string(251, 'w') + ".pdf" },
                           { cjk, cjk.substr(0, 83 * 3) + ".pdf" },
                           { std::string(10240, 'z'), std::string(251, 'z') + ".pdf" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.size());
        m_document->setDocumentName(c.title);
        // The uploader is told only the document's UUID, so the new title must be stored before it
        // starts.
        ASSERT_TRUE(m_document->commitSilent());
        EXPECT_TRUE(upload("/Scans"));
        EXPECT_EQ(readBack(m_server.davFolder() + "/Scans/" + c.name).substr(0, 5), "%PDF-");
    }
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

// The single PUT goes to the hidden name and the single MOVE puts it over the old file. Without a
// DELETE there is no moment at which the folder holds neither version.
TEST_F(WebDAVUploaderTest, ASecondUploadReplacesTheFileInOnePut) {
    m_server.writeFile("Scans/Rechnung 42.pdf", "an older upload");
    EXPECT_TRUE(upload("/Scans"));
    EXPECT_EQ(readBack(m_server.davFolder() + "/Scans/Rechnung 42.pdf").substr(0, 5), "%PDF-");
    const std::string log = m_server.accessLog();
    EXPECT_EQ(count(log, "PUT "), 1u) << log;
    EXPECT_EQ(count(log, "MOVE "), 1u) << log;
    EXPECT_EQ(count(log, "DELETE "), 0u) << log;
}

TEST_F(WebDAVUploaderTest, AFolderOfTheFilesNameIsNotReplaced) {
    // Apache answers the folder's path, asked without its "/", with a redirect; a server without mod_dir
    // names it a collection.
    m_server.writeFile("Scans/Rechnung 42.pdf/kept.txt", "kept");
    // Writing "kept.txt" made a folder with the very name the PDF would get. Replacing it would
    // destroy what is inside.
    EXPECT_FALSE(upload("/Scans"));
    EXPECT_EQ(readBack(m_server.davFolder() + "/Scans/Rechnung 42.pdf/kept.txt"), "kept");
    EXPECT_TRUE(
        consoleHas("WebDAV upload: Redirect to " + m_server.httpURL() + "/dav/Scans/Rechnung%2042.pdf/"));
    auto session = WebDAVSession::initWithProfile(profile(m_server.httpURL() + "/dav"));
    auto asCollection = WebDAVRemoteObject::init("/dav/Scans/Rechnung 42.pdf/", session->session());
    // The local file is not created anywhere in this test. Getting the folder message instead of a
    // read error shows that the destination is judged first.
    EXPECT_FALSE(asCollection->createFromLocalFile(m_root + "/any", "application/pdf"));
    EXPECT_EQ(asCollection->errorMessage(), "Rechnung 42.pdf is a folder");
    EXPECT_EQ(readBack(m_server.davFolder() + "/Scans/Rechnung 42.pdf/kept.txt"), "kept");
    EXPECT_EQ(count(m_server.accessLog(), "PUT "), 0u);
}

TEST_F(WebDAVUploaderTest, AConnectionBrokenMidUploadLeavesNoPartAndTheOldCopyWhole) {
    // Unlike Apache, this server keeps what part of a body came before the connection broke.
    const std::string name = "/dav/Rechnung 42.pdf";
    // The first round has no older file and must end with an empty server; the second must end
    // with just the old content.
    for (const std::optional<std::string>& before : { std::optional<std::string>(), { "an older upload" } }) {
        FakeWebDAVServer server;
        if (before) server.setFile(name, *before);
        // The PDF is longer than 1000 bytes, so the connection breaks in the middle of its body.
        server.breakPutsAfter(1000);
        store(server.baseURL() + "/dav");
        EXPECT_FALSE(upload("/")) << before.value_or("no older upload");
        const auto files = server.files();
        // The count covers names of any kind, so a part left under a hidden name would be noticed
        // too.
        EXPECT_EQ(files.size(), before ? 1u : 0u) << before.value_or("no older upload");
        if (before) {
            EXPECT_EQ(files.count(name) ? files.at(name) : "", *before);
        }
        EXPECT_TRUE(bannerSays("WebDAV upload failed"));
    }
    // The same server with the connection holding: the whole file replaces the old one.
    FakeWebDAVServer server;
    server.setFile(name, "an older upload");
    store(server.baseURL() + "/dav");
    EXPECT_TRUE(upload("/"));
    const auto files = server.files();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(files.count(name), 1u);
    EXPECT_EQ(files.at(name).substr(0, 5), "%PDF-");
    // The header at the front and the end marker together show that the body was not cut.
    EXPECT_NE(files.at(name).find("%%EOF"), std::string::npos);
}

TEST_F(WebDAVUploaderTest, ARefusedReplacementLeavesTheOldFileWhole) {
    m_server.writeFile("small/Rechnung 42.pdf", "an older upload");
    EXPECT_FALSE(upload("/small"));
    EXPECT_EQ(readBack(m_server.davFolder() + "/small/Rechnung 42.pdf"), "an older upload");
    const std::string log = m_server.accessLog();
    // The refused PUT in this line is for the file's real name, so the old file was at stake and
    // not just a hidden one.
    EXPECT_NE(log.find("PUT /dav/small/Rechnung%2042.pdf HTTP/1.1\" 413"), std::string::npos) << log;
    // After a failed upload to a free name a DELETE is right, but here it would remove the user's
    // older file. The space that ends the pattern keeps requests for longer names out of the
    // count.
    EXPECT_EQ(count(log, "DELETE /dav/small/Rechnung%2042.pdf "), 0u) << log;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_server.davFolder() + "/small"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{ "Rechnung 42.pdf" });
    EXPECT_TRUE(bannerSays("WebDAV upload failed"));
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

// Writing to a hidden name and renaming is preferred but not required: when the server refuses
// either step, the file is put under its real name directly. One case refuses any path that begins
// with "/dav/.", the other refuses each MOVE.
TEST_F(WebDAVUploaderTest, AServerThatRefusesTheHiddenNameOrTheRenameStillGetsTheFile) {
    const std::string name = "/dav/Rechnung 42.pdf";
    struct Case {
        const char* server;
        std::function<bool(const std::string&, const std::string&)> refused;
        int status;
    } cases[] = {
        { "refuses hidden names", [](const auto&, const auto& path) { return path.rfind("/dav/.", 0) == 0; },
          403 },
        // A proxy in front of Apache that changes the scheme makes it refuse the rename's destination.
        { "refuses the rename", [](const auto& method, const auto&) { return method == "MOVE"; }, 502 },
    };
    for (const auto& c : cases) {
        FakeWebDAVServer server;
        server.setFile(name, "an older upload");
        server.refuse(c.refused, c.status);
        store(server.baseURL() + "/dav");
        EXPECT_TRUE(upload("/")) << c.server;
        const auto files = server.files();
        // In the rename case the hidden copy had already arrived, so a single remaining file means
        // that it was removed again.
        EXPECT_EQ(files.size(), 1u) << c.server;
        EXPECT_EQ(files.count(name) ? files.at(name).substr(0, 5) : "", "%PDF-") << c.server;
    }
}

TEST_F(WebDAVUploaderTest, WithoutAnAccountNothingIsSent) {
    // SetUp has stored an account, which must go first.
    WebDAVProfile::removeAllProfiles();
    EXPECT_FALSE(upload("/Scans"));
    EXPECT_TRUE(bannerSays("WebDAV upload failed"));
    EXPECT_EQ(m_server.accessLog(), "");
}

// The PDF is made before the server is contacted, so an unknown document ends the upload without a
// request. That failure goes to the console only, unlike a failed transfer, which also shows a
// banner.
TEST_F(WebDAVUploaderTest, AFailedPdfSendsNothingAndShowsNoBanner) {
    EXPECT_FALSE(upload("/Scans", "no-such-document"));
    EXPECT_FALSE(bannerSays("WebDAV upload failed"));
    EXPECT_EQ(m_server.accessLog(), "");
    EXPECT_TRUE(consoleHas("pdf generation failed"));
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

// The account stored by SetUp is not enough; the setting has to be on as well. The same uploader
// changes its answer, so the setting is read at each call and not kept from its creation.
TEST_F(WebDAVUploaderTest, IsConnectedFollowsTheVerifiedAccount) {
    auto uploader = WebDAVUploader::init();
    EXPECT_FALSE(uploader->isConnected());
    Settings::setIsWebDAVEnabled(true);
    EXPECT_TRUE(uploader->isConnected());
}

}  // namespace
}  // namespace folivan::testing
