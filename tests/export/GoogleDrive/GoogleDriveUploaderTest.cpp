// The Google Drive uploader inserts a document's PDF under its export name into the destination folder of
// the fake Drive: "root" with no parent, one title twice as two files, a refused insert and an unwritable
// document, each with its banner or none; no authorisation in the keychain is no connection.
#include <gtest/gtest.h>

#include "export/GoogleDrive/GoogleDriveUploader.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/GoogleSignIn.h"
#include "tests/export/ServiceUploaderFixture.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDrive.h"

namespace folivan::testing {
namespace {

// Uploads a document through GoogleDriveUploader to a fake Drive and compares what arrived there.
// SetUp writes the fake's configuration and the client pair to the sandbox and makes the document;
// signIn then leaves an authorisation in the keychain. Each upload starts from a new init(), so
// the uploader has to find that authorisation itself, as nothing is handed over from signIn.
// Results are read from the fake's files and requests and from the captured console.
class GoogleDriveUploaderTest : public ServiceUploaderFixture {
protected:
    void SetUp() override {
        // ServiceUploaderFixture has no SetUp override, only setUp, which is called once the
        // configuration is complete.
        StoreFixture::SetUp();
        auto configuration = m_drive.configuration();
        configuration["google_client_id"] = clientId;
        configuration["google_client_secret"] = clientSecret;
        setUp(configuration, "Bill & Co");
        m_drive.addFolder("scans-id", "Scans", { "root" });
    }
    void signIn() {
        FakeBrowser browser;
        // The uploader's own keychain item name is used here, so that a later init() finds what
        // this sign-in stored.
        platform::GoogleSignIn signIn(GoogleDriveUploader::keychainItemName, clientId, clientSecret);
        bool done = false;
        signIn.start([&](auto authorizer, const std::string&) { done = authorizer != nullptr; });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 10));
    }

    static constexpr const char* clientId = "000000000000-dummyuploadclient0000000000000000.apps";
    static constexpr const char* clientSecret = "dummy-upload-secret-00000";
    FakeDrive m_drive{ clientId, clientSecret };
};

TEST_F(GoogleDriveUploaderTest, InsertsThePdfUnderItsExportNameAsANewFileEachTime) {
    EXPECT_FALSE(GoogleDriveUploader::init()->isConnected()) << "nothing in the keychain";
    EXPECT_TRUE(m_drive.server().requests().empty());
    signIn();
    EXPECT_TRUE(GoogleDriveUploader::init()->isConnected());
    std::string title = m_document->exportName() + ".pdf";
    EXPECT_NE(title.find('&'), std::string::npos);
    ASSERT_TRUE(upload(*GoogleDriveUploader::init(), "root"));
    EXPECT_TRUE(bannerSays("Google Drive upload completed"));
    ASSERT_TRUE(upload(*GoogleDriveUploader::init(), "scans-id"));
    ASSERT_TRUE(upload(*GoogleDriveUploader::init(), "scans-id"));
    auto files = m_drive.files();
    // The Scans folder made in SetUp is files[0]; the three uploads follow it, which is why the
    // loop starts at 1.
    ASSERT_EQ(files.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(files[i].title, title);
        EXPECT_EQ(files[i].bytes.rfind("%PDF", 0), 0u);
    }
    EXPECT_EQ(files[1].parents, std::vector<std::string>{ "root" });
    EXPECT_EQ(files[2].parents, std::vector<std::string>{ "scans-id" });
    EXPECT_EQ(files[3].parents, std::vector<std::string>{ "scans-id" });
    auto inserts = m_drive.server().requests("/upload/drive/v2/files");
    // inserts[0] is the upload to "root": the request names no parent, yet the fake files it under
    // root, as files[1] shows.
    EXPECT_EQ(inserts[0].body.find("\"parents\""), std::string::npos);
    EXPECT_TRUE(temporaryFolderIsEmpty());
}

TEST_F(GoogleDriveUploaderTest, FailuresShowTheirBannerOrNone) {
    signIn();
    EXPECT_FALSE(upload(*GoogleDriveUploader::init(), "gone-id"));
    EXPECT_TRUE(bannerSays("Google Drive upload failed"));
    EXPECT_TRUE(consoleHas("Drive upload failed with error: File not found: gone-id"));
    EXPECT_FALSE(upload(*GoogleDriveUploader::init(), "root", "no-such-document"));
    EXPECT_TRUE(consoleHas("pdf generation failed"));
    // Only the insert for gone-id reached the server; the unknown document failed before any
    // insert was sent.
    EXPECT_EQ(m_drive.server().requests("/upload/drive/v2/files").size(), 1u);
}

}  // namespace
}  // namespace folivan::testing
