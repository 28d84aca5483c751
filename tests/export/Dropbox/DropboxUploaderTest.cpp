// The Dropbox uploader sends a document's PDF under its export name into the destination folder of the
// fake Dropbox: "/" as the top, one name twice kept as two files, a refused upload and an unwritable
// document, each with its banner or none.
#include <gtest/gtest.h>

#include "export/Dropbox/DropboxUploader.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/DropboxSession.h"
#include "tests/export/ServiceUploaderFixture.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDropbox.h"

namespace folivan::testing {
namespace {

// Gives each test one document, a fake Dropbox with the single folder /Scans, and a session that
// is not yet linked. Tests call link() before upload(), and the fake's file map and request log
// show what arrived.
class DropboxUploaderTest : public ServiceUploaderFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // The title has a letter outside ASCII, so each upload of this document also carries a
        // non-ASCII name to the service.
        setUp(m_dropbox.configuration(), "Caf\u00e9 bill");
        platform::DropboxSession::shared().setUp("dummyuploadkey1", "dummyuploadsec1");
        platform::DropboxSession::shared().setRules({ 3, 0.05, 60 });
        m_dropbox.addFolder("/Scans");
    }
    void TearDown() override {
        platform::DropboxSession::shared().unlinkAll();
        ServiceUploaderFixture::TearDown();
    }
    void link() {
        FakeBrowser browser;
        ASSERT_TRUE(platform::DropboxSession::shared().link());
        ASSERT_TRUE(runMainLoopUntil([] { return platform::DropboxSession::shared().isLinked(); }, 10));
    }

    FakeDropbox m_dropbox{ "dummyuploadkey1", "dummyuploadsec1" };
};

TEST_F(DropboxUploaderTest, UploadsThePdfUnderItsExportNameAndKeepsBothOfOneName) {
    // The same uploader is asked before and after linking, which shows that it follows the
    // session's present state and not the one at its creation.
    auto uploader = DropboxUploader::init();
    EXPECT_FALSE(uploader->isConnected());
    link();
    EXPECT_TRUE(uploader->isConnected());
    std::string name = m_document->exportName() + ".pdf";
    ASSERT_TRUE(upload(*DropboxUploader::init(), "/Scans"));
    EXPECT_TRUE(bannerSays("Dropbox upload complete"));
    // A second upload of the same name must neither fail nor overwrite: the fake then holds the
    // plain name and another one beside it.
    ASSERT_TRUE(upload(*DropboxUploader::init(), "/Scans"));
    // The top folder must give "/name", without a doubled slash.
    ASSERT_TRUE(upload(*DropboxUploader::init(), "/"));
    auto files = m_dropbox.files();
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(files.count("/Scans/" + name));
    // rfind with position 0 looks only at the start, so a result of 0 means the content begins
    // with the PDF mark.
    EXPECT_EQ(files["/Scans/" + name].rfind("%PDF", 0), 0u);
    EXPECT_TRUE(files.count("/" + name));
    // Two of the three files lie in /Scans; the name of the second copy is left open, so only the
    // folder prefix is compared.
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const auto& file) { return file.first.rfind("/Scans/", 0) == 0; }),
              2);
    EXPECT_TRUE(temporaryFolderIsEmpty()) << "each PDF's folder goes with its upload";
}

// The title takes 90 * 3 = 270 bytes, too long for a file name even without its extension. The cut
// falls between characters: 83 of them and ".pdf" make 253 bytes, while 84 would make 256.
TEST_F(DropboxUploaderTest, ALongTitleUploadsUnderANameThatFitsAFolder) {
    link();
    std::string title;  // 90 characters of three bytes
    for (int i = 0; i < 90; ++i) title += "\u6587";
    m_document->setDocumentName(title);
    ASSERT_TRUE(m_document->commitSilent());
    ASSERT_TRUE(upload(*DropboxUploader::init(), "/Scans"));
    auto files = m_dropbox.files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files.begin()->first.substr(std::string("/Scans/").size());
    // 83 whole characters (249 bytes) and ".pdf": the 84th would pass 255 bytes.
    EXPECT_EQ(name, title.substr(0, 83 * 3) + ".pdf");
    EXPECT_EQ(files.begin()->second.rfind("%PDF", 0), 0u);
}

// One failure comes from the service and one arises before any request: the first names a folder
// the fake lacks, the second a document that does not exist.
TEST_F(DropboxUploaderTest, FailuresShowTheirBannerOrNone) {
    link();
    EXPECT_FALSE(upload(*DropboxUploader::init(), "/Missing"));
    EXPECT_TRUE(bannerSays("Dropbox upload failed"));
    EXPECT_TRUE(consoleHas("File upload failed with error - path/not_found/"));
    EXPECT_FALSE(upload(*DropboxUploader::init(), "/Scans", "no-such-document"));
    EXPECT_TRUE(consoleHas("pdf generation failed"));
    // The one request counted is the refused upload to /Missing.
    EXPECT_TRUE(m_dropbox.server().requests("/2/files/upload").size() == 1u)
        << "no request for an unwritten PDF";
}

}  // namespace
}  // namespace folivan::testing
