/*
 * Drives Google sign-in and the Drive service against a fake server, with a fake browser or a
 * recorder in place of the real one. The fixture writes the fake's addresses into the sandbox
 * configuration, signs in through the same flow as the program and hands the resulting authorizer
 * to the service. Answers come through callbacks on the main run loop, so the helpers turn the
 * loop until a flag changes. The screen tests put the sign-in view controller on a navigation
 * stack and watch how it leaves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/DriveService.h"
#include "platform/services/GoogleSignIn.h"
#include "platform/services/GoogleSignInViewController.h"
#include "platform/services/Keychain.h"
#include "platform/services/Launcher.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDrive.h"
#include "tests/support/Require.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using platform::DriveFile;
using platform::DriveService;
using platform::GoogleAuthorizer;
using platform::RunLoop;

constexpr const char* item = "GoogleDriveKeychainItemName";
constexpr const char* dummyId = "000000000000-dummyclientidentifier00000000000.apps";
constexpr const char* dummySecret = "dummy-secret-000000000000";
const std::string folderQuery = "mimeType='application/vnd.google-apps.folder'";

// Holds a fake Drive and a service set up to talk to it. The helpers turn callback calls into
// blocking ones: the result is returned and the error text is left in m_error, empty on success.
class DriveServiceTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        // Selects the file keychain, so that stored authorisations land in a file rather than in
        // the user's own keychain.
        platform::Dictionary settings{ { "keychain", platform::Value(std::string("file")) } };
        // The fake's own settings are merged in and saved before a sign-in or request is made, so
        // that those go to the fake.
        for (const auto& [key, value] : m_drive.configuration()) settings[key] = platform::Value(value);
        ASSERT_TRUE(
            platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath()));
        m_service.setShouldFetchNextPages(true);
        m_service.setRetryEnabled(true);
        // A short back-off keeps tests that provoke a failure from waiting long between tries.
        m_service.setRetryBackOff(0.05);
    }
    // Runs a whole sign-in with the fake browser answering, and returns the authorizer. The
    // browser has to live until the callback has come, which is why the loop is turned inside this
    // function.
    std::shared_ptr<GoogleAuthorizer> signIn() {
        FakeBrowser browser;
        platform::GoogleSignIn signIn(item, dummyId, dummySecret);
        std::shared_ptr<GoogleAuthorizer> authorizer;
        // Success is reported with an empty error, so the starting value must be some other text;
        // otherwise an answer could not be told from no answer yet.
        std::string error = "none yet";
        signIn.start([&](std::shared_ptr<GoogleAuthorizer> made, const std::string& failure) {
            authorizer = std::move(made);
            error = failure;
        });
        require(RunLoop::main().runUntil([&] { return error != "none yet"; }, 10),
                "the sign-in did not answer");
        EXPECT_EQ(error, "");
        return authorizer;
    }
    // The default page size is large enough that tests which don't care about paging get by with
    // one request.
    platform::DriveFileList list(int maxResults = 150) {
        platform::DriveFileList result;
        bool done = false;
        m_service.listFiles(folderQuery, maxResults,
                            [&](const platform::DriveFileList& files, const std::string& error) {
                                result = files;
                                m_error = error;
                                done = true;
                            });
        require(RunLoop::main().runUntil([&] { return done; }, 20), "the listing did not answer");
        return result;
    }
    // Writes the bytes to a scratch file, uploads that and waits for the answer. The same file is
    // truncated and reused by each call, which works because the call doesn't return before the
    // upload has answered.
    DriveFile insert(const std::string& title, const std::string& parent, const std::string& bytes) {
        std::string path = m_root + "/upload.pdf";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        DriveFile metadata;
        metadata.title = title;
        // The top of the Drive is expressed by giving no parent, not by naming "root".
        if (parent != "root") metadata.parents.push_back({ parent, false });
        DriveFile result;
        bool done = false;
        m_service.insertFile(metadata, path, "application/pdf",
                             [&](const DriveFile& file, const std::string& error) {
                                 result = file;
                                 m_error = error;
                                 done = true;
                             });
        require(RunLoop::main().runUntil([&] { return done; }, 30), "the insert did not answer");
        return result;
    }

    // Declared before the service, so it is destroyed after it and the server outlives its client.
    FakeDrive m_drive{ dummyId, dummySecret };
    DriveService m_service;
    std::string m_error;
};

TEST_F(DriveServiceTest, SignsInForTheDriveScopeAndKeepsTheAuthorisation) {
    // Nothing may be stored beforehand, or the restore further down would prove nothing about this
    // sign-in.
    EXPECT_FALSE(GoogleAuthorizer::authorizerFromKeychain(item, dummyId, dummySecret));
    auto authorizer = signIn();
    ASSERT_TRUE(authorizer);
    EXPECT_EQ(m_drive.oauth().lastScope(), "https://www.googleapis.com/auth/drive");
    // Builds a second authorizer from the keychain alone, as a new start of the program would; the
    // equal token shows that it is the same authorisation.
    auto restored = GoogleAuthorizer::authorizerFromKeychain(item, dummyId, dummySecret);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->accessToken(), m_drive.oauth().accessToken());
    EXPECT_TRUE(GoogleAuthorizer::removeAuthFromKeychain(item));
    EXPECT_FALSE(GoogleAuthorizer::authorizerFromKeychain(item, dummyId, dummySecret));
}

TEST_F(DriveServiceTest, ACancelledSignInKeepsNothing) {
    // Swallows the address instead of opening a browser, so the sign-in stays pending until it is
    // cancelled.
    platform::Launcher::setRecorder([](const std::string&) {});
    platform::GoogleSignIn signIn(item, dummyId, dummySecret);
    std::string error;
    bool done = false;
    signIn.start([&](std::shared_ptr<GoogleAuthorizer> authorizer, const std::string& failure) {
        EXPECT_FALSE(authorizer);
        error = failure;
        done = true;
    });
    platform::Launcher::setRecorder({});
    signIn.cancel();
    // The cancellation is reported through the callback too, and the loop is turned to let it
    // arrive.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 5));
    EXPECT_EQ(error, "cancelled");
    EXPECT_FALSE(platform::Keychain::get(item, "oauth2"));
    EXPECT_EQ(m_drive.oauth().tokenRequests(), 0);
}

TEST_F(DriveServiceTest, WithoutAClientIdTheSignInEndsAtOnceWithoutTheBrowser) {
    FakeBrowser browser;
    platform::GoogleSignIn signIn(item, "", dummySecret);
    std::string error;
    // A refused start returns false and has already called back by then: the error is checked
    // below without turning the loop.
    EXPECT_FALSE(signIn.start([&](std::shared_ptr<GoogleAuthorizer> authorizer, const std::string& failure) {
        EXPECT_FALSE(authorizer);
        error = failure;
    }));
    EXPECT_EQ(error, "No Google client id is configured.");

    // Its screen, pushed as the settings push it, goes again whole: stack and window.
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    auto navigation =
        std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // The screen reports the same text as the direct call above, so the old one must go first or
    // the wait below would end at once.
    error.clear();
    navigation->pushViewController(
        std::make_shared<platform::GoogleSignInViewController>(
            "", dummySecret, item,
            [&](std::shared_ptr<GoogleAuthorizer>, const std::string& failure) { error = failure; }),
        true);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !error.empty(); }, 5));
    // A condition that stays false simply turns the loop for the full second, leaving time for the
    // animated push and the removal after it to finish.
    RunLoop::main().runUntil([] { return false; }, 1.0);
    EXPECT_EQ(error, "No Google client id is configured.");
    // One controller left means the screen has popped itself, and the missing button below means
    // its view went with it.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(window->findView("Continue in your browser"), nullptr);
    EXPECT_TRUE(browser.opened().empty());
    window->setRootViewController(nullptr);
}

TEST_F(DriveServiceTest, ListsFoldersOverEveryPageInOneAnswer) {
    m_service.setAuthorizer(signIn());
    m_drive.addFolder("a", "Bills", { "root" });
    m_drive.addFolder("b", "Taxes", { "root" });
    // A folder with two parents, used below to check that both come back and in the same order.
    m_drive.addFolder("c", "2026", { "a", "b" });
    auto files = list(2);
    EXPECT_EQ(m_error, "");
    ASSERT_EQ(files.items.size(), 3u);
    auto requests = m_drive.server().requests("/drive/v2/files");
    // Three folders in pages of two take two requests; the second carries the token handed out
    // with the first page, and the caller still gets one callback.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query["q"], folderQuery);
    EXPECT_EQ(requests[0].query["maxResults"], "2");
    EXPECT_EQ(requests[1].query["pageToken"], "2");
    EXPECT_TRUE(files.items[0].parents.at(0).isRoot);
    ASSERT_EQ(files.items[2].parents.size(), 2u);
    EXPECT_EQ(files.items[2].parents[1].identifier, "b");

    // With paging off the same listing stops after its first page, so two of the three folders are
    // returned.
    m_service.setShouldFetchNextPages(false);
    EXPECT_EQ(list(2).items.size(), 2u);
}

TEST_F(DriveServiceTest, InsertsWithItsParentsOrNoneAndKeepsBothOfOneTitle) {
    m_service.setAuthorizer(signIn());
    m_drive.addFolder("a", "Bills", { "root" });
    // The ampersand and spaces show that a title survives the trip through the request unchanged.
    EXPECT_EQ(insert("Rechnung & Co.pdf", "root", "%PDF top").title, "Rechnung & Co.pdf");
    insert("Rechnung & Co.pdf", "a", "%PDF one");
    insert("Rechnung & Co.pdf", "a", "%PDF two");
    // Ten bytes over the multipart limit, which makes the service switch to a resumable upload.
    std::string large(platform::DriveService::largestMultipartUpload + 10, 'p');
    EXPECT_FALSE(insert("large.pdf", "a", large).identifier.empty()) << m_error;
    auto files = m_drive.files();
    // The folder added above is entry 0 and the four uploads follow in order, so files[1] is the
    // one at the top and files[4] the large one.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[1].parents, std::vector<std::string>{ "root" });
    EXPECT_EQ(files[1].bytes, "%PDF top");
    EXPECT_EQ(files[2].parents, std::vector<std::string>{ "a" });
    EXPECT_EQ(files[3].title, files[2].title) << "one title twice gives two files";
    EXPECT_EQ(files[4].bytes.size(), large.size()) << "the resumable upload's bytes";
    // The first upload recorded is the one to the top of the Drive. The server files it under
    // "root" although the request names no parent.
    auto multipart = m_drive.server().requests("/upload/drive/v2/files")[0];
    EXPECT_EQ(multipart.query["uploadType"], "multipart");
    EXPECT_EQ(multipart.body.find("\"parents\""), std::string::npos)
        << "the top of the Drive is no parent at all";

    // An unknown parent makes the server refuse, and its own message must reach the caller rather
    // than a general one.
    insert("lost.pdf", "gone", "%PDF");
    EXPECT_EQ(m_error, "File not found: gone") << "the service's error message";
}

TEST_F(DriveServiceTest, WithoutAnAuthorizerNothingIsSentAndARefusedRefreshFails) {
    // No authorizer has been set yet, so this has to fail locally, before a request goes out.
    list();
    EXPECT_FALSE(m_error.empty());
    EXPECT_TRUE(m_drive.server().requests("/drive/v2/files").empty());

    m_service.setAuthorizer(signIn());
    // An expired token alone is no error to the caller: the service gets a new one and the listing
    // succeeds.
    m_drive.oauth().expireAccessToken();
    list();
    EXPECT_EQ(m_error, "");
    m_drive.oauth().expireAccessToken();
    // With the refresh refused as well there is no way to recover, and the server's complaint
    // about the credentials comes through.
    m_drive.oauth().refuseRefresh();
    list();
    EXPECT_EQ(m_error, "Invalid Credentials");
}

TEST_F(DriveServiceTest, ACancelledTicketAnswersNothing) {
    m_service.setAuthorizer(signIn());
    m_drive.server().script("/drive/v2/files", { ServiceFakeServer::Reply{ 200, R"({"items": []})", 0.3 } });
    bool answered = false;
    auto ticket = m_service.listFiles(folderQuery, 150, [&](const auto&, const auto&) { answered = true; });
    ticket->cancel();
    // Runs well past the 0.3 given with the scripted reply, so an answer that slipped through the
    // cancellation would have arrived by now.
    RunLoop::main().runUntil([] { return false; }, 0.8);
    EXPECT_FALSE(answered);
}

// The sign-in screen while the browser is open; its picture lands as "google-drive-sign-in.png" in the
// test's working folder (the build folder's tests/platform/services).
TEST_F(DriveServiceTest, TheSignInScreenWaitsForTheBrowserAndCancels) {
    std::vector<std::string> opened;
    // Records the address without opening it, which keeps the screen in its waiting state for the
    // picture and for the Cancel button.
    platform::Launcher::setRecorder([&](const std::string& url) { opened.push_back(url); });
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    auto navigation =
        std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    std::string error = "none yet";
    std::shared_ptr<GoogleAuthorizer> authorizer;
    auto screen = std::make_shared<platform::GoogleSignInViewController>(
        dummyId, dummySecret, item, [&](std::shared_ptr<GoogleAuthorizer> made, const std::string& failure) {
            authorizer = std::move(made);
            error = failure;
        });
    navigation->pushViewController(screen, false);
    // Lets the screen appear and start its sign-in before the recorder is taken away; a later
    // start would go to the real launcher.
    RunLoop::main().runUntil([] { return false; }, 0.1);
    platform::Launcher::setRecorder({});
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_NE(window->findView("Continue in your browser"), nullptr);
    std::string path = (std::filesystem::current_path() / "google-drive-sign-in.png").string();
    EXPECT_TRUE(platform::ViewRenderer::writePNG(*window, path, 2.0));
    // The view tree's description can end up in logs, so the client secret must not appear in it.
    EXPECT_EQ(window->describeTree().find(dummySecret), std::string::npos);

    // Found by its title and then cast, since an action can be sent only to a control and not to a
    // plain view.
    auto cancel = std::dynamic_pointer_cast<platform::Control>(window->findView("Cancel"));
    ASSERT_TRUE(cancel);
    cancel->sendActionsForControlEvents(platform::TouchUpInside);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return error != "none yet"; }, 5));
    EXPECT_EQ(error, "cancelled");
    EXPECT_FALSE(authorizer);
    // The screen has to pop itself, because nothing in this test does it.
    EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front())
        << "the screen took itself off";
    EXPECT_FALSE(platform::Keychain::get(item, "oauth2"));
    window->setRootViewController(nullptr);
}

TEST_F(DriveServiceTest, LeavingTheSignInScreenCancelsTheSignIn) {
    platform::Launcher::setRecorder([](const std::string&) {});
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    auto navigation =
        std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    // A list instead of a single string, so that a second report of the same cancellation would
    // show up as well.
    std::vector<std::string> errors;
    navigation->pushViewController(
        std::make_shared<platform::GoogleSignInViewController>(
            dummyId, dummySecret, item,
            [&](std::shared_ptr<GoogleAuthorizer>, const std::string& error) { errors.push_back(error); }),
        false);
    platform::Launcher::setRecorder({});
    // Popping stands for the user going back without touching Cancel; the sign-in must not stay
    // pending behind a screen that is gone.
    navigation->popViewController(false);
    // A fixed wait, not one that stops at the first error, to give a duplicate report time to
    // arrive.
    RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(errors, std::vector<std::string>{ "cancelled" });
    window->setRootViewController(nullptr);
}

TEST_F(DriveServiceTest, TheSignInScreenCompletesWithTheAuthorizer) {
    FakeBrowser browser;
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
    auto navigation =
        std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    std::shared_ptr<GoogleAuthorizer> authorizer;
    navigation->pushViewController(std::make_shared<platform::GoogleSignInViewController>(
                                       dummyId, dummySecret, item,
                                       [&](std::shared_ptr<GoogleAuthorizer> made, const std::string&) {
                                           authorizer = std::move(made);
                                       }),
                                   false);
    // The callback's error is ignored here, so a failed sign-in shows up as this wait running out.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return authorizer != nullptr; }, 10));
    // Using the authorizer for a real listing proves that the screen hands over a working one, and
    // the keychain check below that it was stored as well.
    m_service.setAuthorizer(authorizer);
    list();
    EXPECT_EQ(m_error, "");
    EXPECT_TRUE(GoogleAuthorizer::authorizerFromKeychain(item, dummyId, dummySecret));
    window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace folivan::testing
