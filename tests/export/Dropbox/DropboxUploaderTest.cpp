// The Dropbox uploader sends a document's PDF under its export name into the destination folder of the
// fake Dropbox: "/" as the top, one name twice kept as two files, a refused upload and an unwritable
// document, each with its banner or none.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "export/Dropbox/DropboxUploader.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/DropboxSession.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/platform/graphics/CompressedJpeg.h"
#include "tests/storage/StoreFixture.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDropbox.h"

namespace folivan::testing {
namespace {

class DropboxUploaderTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        platform::Dictionary settings{ { "keychain", platform::Value(std::string("file")) } };
        for (const auto& [key, value] : m_dropbox.configuration()) settings[key] = platform::Value(value);
        ASSERT_TRUE(
            platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath()));
        platform::DropboxSession::shared().setUp("dummyuploadkey1", "dummyuploadsec1");
        platform::DropboxSession::shared().setRules({ 3, 0.05, 60 });
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->setRootViewController(std::make_shared<platform::ViewController>());
        m_window->makeKeyAndVisible();
        m_store = readyStore();
        m_document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        m_document->setDocumentName("Caf\u00e9 bill");
        auto page = m_store->createNewPageForDocument(m_document);
        page->setSelectedSizeWidth(210);
        page->setSelectedSizeHeight(297);
        std::vector<std::uint8_t> pixels(60 * 80 * 3);
        std::minstd_rand random(3);
        for (auto& p : pixels) p = std::uint8_t(random());
        ASSERT_TRUE(platform::writeFileAtomically(page->processedFileURL(),
                                                  compressed(pixels, 60, 80, TJPF_RGB, TJSAMP_444)));
        ASSERT_TRUE(page->commitSilent());
        ASSERT_TRUE(m_document->commitSilent());
        m_dropbox.addFolder("/Scans");
    }
    void TearDown() override {
        platform::DropboxSession::shared().unlinkAll();
        m_window->setRootViewController(nullptr);
        m_window.reset();
        StoreFixture::TearDown();
    }
    void link() {
        FakeBrowser browser;
        ASSERT_TRUE(platform::DropboxSession::shared().link());
        ASSERT_TRUE(runMainLoopUntil([] { return platform::DropboxSession::shared().isLinked(); }, 10));
    }
    // Runs the upload on a thread of its own, as the upload queue does, while the main loop turns.
    bool upload(const std::string& folder, const std::string& uuid = {}) {
        auto uploader = DropboxUploader::init();
        uploader->setDocumentUUID(uuid.empty() ? m_document->documentUUID() : uuid);
        uploader->setDestination(folder);
        std::atomic<bool> done{ false };
        bool result = false;
        std::thread worker([&] {
            result = uploader->uploadPDF();
            done = true;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return done.load(); }, 60));
        worker.join();
        runMainLoopFor(0.1);
        return result;
    }
    bool bannerSays(const std::string& text) { return consoleHas("Banner alert display: " + text); }

    FakeDropbox m_dropbox{ "dummyuploadkey1", "dummyuploadsec1" };
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<Document> m_document;
};

TEST_F(DropboxUploaderTest, UploadsThePdfUnderItsExportNameAndKeepsBothOfOneName) {
    auto uploader = DropboxUploader::init();
    EXPECT_FALSE(uploader->isConnected());
    link();
    EXPECT_TRUE(uploader->isConnected());
    std::string name = m_document->exportName() + ".pdf";
    ASSERT_TRUE(upload("/Scans"));
    EXPECT_TRUE(bannerSays("Dropbox upload complete"));
    ASSERT_TRUE(upload("/Scans"));
    ASSERT_TRUE(upload("/"));
    auto files = m_dropbox.files();
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(files.count("/Scans/" + name));
    EXPECT_EQ(files["/Scans/" + name].rfind("%PDF", 0), 0u);
    EXPECT_TRUE(files.count("/" + name));
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const auto& file) { return file.first.rfind("/Scans/", 0) == 0; }),
              2);
    std::error_code error;
    auto temporary = platform::Sandbox::temporaryPath();
    EXPECT_TRUE(!std::filesystem::exists(temporary) || std::filesystem::is_empty(temporary, error))
        << "each PDF's folder goes with its upload";
}

TEST_F(DropboxUploaderTest, FailuresShowTheirBannerOrNone) {
    link();
    EXPECT_FALSE(upload("/Missing"));
    EXPECT_TRUE(bannerSays("Dropbox upload failed"));
    EXPECT_TRUE(consoleHas("File upload failed with error - path/not_found/"));
    EXPECT_FALSE(upload("/Scans", "no-such-document"));
    EXPECT_TRUE(consoleHas("pdf generation failed"));
    EXPECT_TRUE(m_dropbox.server().requests("/2/files/upload").size() == 1u)
        << "no request for an unwritten PDF";
}

}  // namespace
}  // namespace folivan::testing
