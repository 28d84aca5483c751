#pragma once
// Sandbox stores with one document of one page, a window for the banners, the file keychain with a fake
// service's configuration, and an upload run off the main thread as the upload queue runs it, for the
// tests of the cloud services' uploaders.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "export/ServiceMakers.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "tests/platform/graphics/CompressedJpeg.h"
#include "tests/storage/StoreFixture.h"

namespace folivan::testing {

class ServiceUploaderFixture : public StoreFixture {
protected:
    void setUp(const std::map<std::string, std::string>& configuration, const std::string& documentName) {
        platform::Dictionary settings{ { "keychain", platform::Value(std::string("file")) } };
        for (const auto& [key, value] : configuration) settings[key] = platform::Value(value);
        ASSERT_TRUE(
            platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath()));
        m_window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
        m_window->setRootViewController(std::make_shared<platform::ViewController>());
        m_window->makeKeyAndVisible();
        m_store = readyStore();
        m_document = m_store->createNewDocumentForCategory(DocumentPreset::classUuid);
        m_document->setDocumentName(documentName);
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
    }
    void TearDown() override {
        m_window->setRootViewController(nullptr);
        m_window.reset();
        StoreFixture::TearDown();
    }
    // Runs the upload on a thread of its own, as the upload queue does, while the main loop turns.
    bool upload(PdfUploader& uploader, const std::string& destination, const std::string& uuid = {}) {
        uploader.setDocumentUUID(uuid.empty() ? m_document->documentUUID() : uuid);
        uploader.setDestination(destination);
        std::atomic<bool> done{ false };
        bool result = false;
        std::thread worker([&] {
            result = uploader.uploadPDF();
            done = true;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return done.load(); }, 60));
        worker.join();
        runMainLoopFor(0.1);
        return result;
    }
    bool bannerSays(const std::string& text) { return consoleHas("Banner alert display: " + text); }
    static bool temporaryFolderIsEmpty() {
        std::error_code error;
        auto folder = platform::Sandbox::temporaryPath();
        return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder, error);
    }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<DocumentStore> m_store;
    std::shared_ptr<Document> m_document;
};

}  // namespace folivan::testing
