/*
 * Runs the Dropbox session, its OAuth client and the REST client against a fake Dropbox on the
 * loopback address. Linking opens an address in a browser, which hands a code back to a local
 * listener; the session exchanges the code for a token and keeps it in the keychain, and the REST
 * client then sends requests with it. The tests follow that path and break it at each stage: a
 * forged hand-back, a port in use, a failed exchange, a timeout, a refused refresh. The session is
 * one shared object, so the fixture unlinks it after each test.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JsonReader.h"
#include "platform/services/DropboxRestClient.h"
#include "platform/services/DropboxSession.h"
#include "platform/services/Keychain.h"
#include "platform/services/Launcher.h"
#include "platform/services/OAuthClient.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/FakeDropbox.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using platform::DropboxMetadata;
using platform::DropboxRestClient;
using platform::DropboxSession;
using platform::RunLoop;
using platform::Value;
using Object = platform::Dictionary;

// The fake is built with this same pair, so the values need only agree with each other.
constexpr const char* dropboxKey = "dummykey7q2x9w1";
constexpr const char* dropboxSecret = "dummysecret4k8z";

// A request's JSON as the platform's values; null where it is not JSON.
Value readJson(const std::string& text) {
    return platform::JsonReader::read(platform::Data(text.begin(), text.end()), 32).value_or(Value());
}

// A delegate that files away what the client reports. Failures of listing, creating and uploading
// share one list, since the tests cause them one at a time.
struct Recorder : platform::DropboxRestClientDelegate {
    void loadedMetadata(DropboxRestClient&, const DropboxMetadata& metadata) override {
        listed.push_back(metadata);
    }
    void loadMetadataFailedWithError(DropboxRestClient&, const std::string& error) override {
        errors.push_back(error);
    }
    void createdFolder(DropboxRestClient&, const DropboxMetadata& folder) override {
        created.push_back(folder.path);
    }
    void createFolderFailedWithError(DropboxRestClient&, const std::string& error) override {
        errors.push_back(error);
    }
    void uploadedFile(DropboxRestClient&, const std::string& path, const std::string&,
                      const DropboxMetadata&) override {
        uploaded.push_back(path);
    }
    void uploadFileFailedWithError(DropboxRestClient&, const std::string& error) override {
        errors.push_back(error);
    }
    // The total over every kind of answer, so a test can wait for the next one without knowing
    // whether it will be a success or an error.
    size_t answers() const { return listed.size() + created.size() + uploaded.size() + errors.size(); }

    std::vector<DropboxMetadata> listed;
    std::vector<std::string> created, uploaded, errors;
};

// A socket bound to a free port of 127.0.0.1, which it answers in port.
int boundLoopbackSocket(int& port) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the system to pick a free one; getsockname below then
    // reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), length), 0);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // Still open and not listening: the caller closes it, and calls listen first if the port has
    // to count as taken.
    return socket;
}

class DropboxClientTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        platform::Dictionary settings{ { "keychain", platform::Value(std::string("file")) } };
        for (const auto& [key, value] : m_dropbox.configuration()) settings[key] = platform::Value(value);
        // Written before the session is set up, so that the session finds the fake's addresses in
        // the configuration.
        ASSERT_TRUE(
            platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath()));
        DropboxSession::shared().setUp(dropboxKey, dropboxSecret);
        DropboxSession::shared().setRules({ 3, 0.05, 60 });
    }
    // The session outlives the test, so its link and stored token are dropped while the sandbox is
    // still there; otherwise the next test would start out linked.
    void TearDown() override {
        DropboxSession::shared().unlinkAll();
        TestSandbox::TearDown();
    }
    // Links with the fake browser playing the user. The browser must stay alive until the session
    // is linked, because it is what makes the hand-back.
    void link() {
        FakeBrowser browser;
        ASSERT_TRUE(DropboxSession::shared().link());
        ASSERT_TRUE(RunLoop::main().runUntil([] { return DropboxSession::shared().isLinked(); }, 10));
    }
    // The number is the recorder's total so far, not the answers still to come: a test that has
    // waited for 1 waits for 2 next. A timeout ends just this helper, and the test carries on with
    // a recorded failure.
    void wait(const Recorder& recorder, size_t answers) {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.answers() >= answers; }, 20));
    }
    std::string file(const std::string& name, const std::string& bytes) {
        std::string path = m_root + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    FakeDropbox m_dropbox{ dropboxKey, dropboxSecret };
};

// The challenge is the SHA-256 of the verifier in base64url without padding, so a known pair pins
// down both the hash and the alphabet.
TEST(Pkce, ChallengeOfTheRfcVectorAndFreshRandomTokens) {
    EXPECT_EQ(platform::OAuthClient::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    std::string first = platform::OAuthClient::randomToken(), second = platform::OAuthClient::randomToken();
    // 32 bytes are 256 bits; at 6 bits a character that takes 42.7 characters, so 43.
    EXPECT_EQ(first.size(), 43u) << "32 bytes in base64url without padding";
    EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(first, second);
}

TEST_F(DropboxClientTest, LinksThroughTheBrowserAndKeepsTheTokenInTheKeychain) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    {
        FakeBrowser browser;
        ASSERT_TRUE(DropboxSession::shared().link());
        ASSERT_TRUE(RunLoop::main().runUntil([] { return DropboxSession::shared().isLinked(); }, 10));
        // The page says so only now that the token is kept.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !browser.pages().empty(); }, 10));
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix: the status first, then the text of the page.
        EXPECT_EQ(browser.pages()[0].rfind("200 Signed in.", 0), 0u) << browser.pages()[0];
        ASSERT_EQ(browser.opened().size(), 1u);
        const std::string address = browser.opened()[0];
        // Offline access is what makes Dropbox issue a refresh token along with the short-lived
        // access token.
        EXPECT_NE(address.find("token_access_type=offline"), std::string::npos);
        EXPECT_NE(address.find("code_challenge_method=S256"), std::string::npos);
        // The redirect address appears percent-encoded inside the query, and the check stops
        // before the port, which differs from run to run.
        EXPECT_NE(address.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
        EXPECT_EQ(address.find(dropboxSecret), std::string::npos) << "the secret never goes to the browser";
    }
    // Ends the capture begun before the linking, so the text covers the whole exchange.
    std::string console = ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
    auto stored = platform::Keychain::get("Dropbox", "oauth2");
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find(m_dropbox.oauth().accessToken()), std::string::npos);
    EXPECT_EQ(m_dropbox.oauth().tokenRequests(), 1);
    for (const std::string& secret :
         { std::string(dropboxKey), std::string(dropboxSecret), m_dropbox.oauth().accessToken() })
        EXPECT_EQ(console.find(secret), std::string::npos) << "a key or token in the console";
    // The keychain file holds tokens, so no permission bit may be set for the group or for others.
    EXPECT_EQ(std::filesystem::status(platform::Keychain::filePath()).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // Unlinking has to clear the stored copy as well as the session, or the next start would be
    // linked again.
    DropboxSession::shared().unlinkAll();
    EXPECT_FALSE(DropboxSession::shared().isLinked());
    EXPECT_FALSE(platform::Keychain::get("Dropbox", "oauth2"));
}

TEST_F(DropboxClientTest, AForeignOrForgedHandBackLinksNothing) {
    std::string address;
    std::vector<std::string> ended;
    // Keeps the address so that the test can play the browser itself and send hand-backs of its
    // own.
    platform::Launcher::setRecorder([&](const std::string& url) { address = url; });
    ASSERT_TRUE(DropboxSession::shared().link([&](const std::string& error) { ended.push_back(error); }));
    platform::Launcher::setRecorder({});
    // Both are needed to build near misses: requests that are right in all but one part.
    std::string redirect, state;
    for (const auto& [name, value] : platform::queryParameters(address)) {
        if (name == "redirect_uri") redirect = value;
        if (name == "state") state = value;
    }
    ASSERT_FALSE(redirect.empty());
    // The length of a fresh random token, which shows that the state isn't a short or fixed value.
    ASSERT_EQ(state.size(), 43u);

    // The listener turns away another path or another state, and goes on waiting.
    for (const std::string& url : { redirect + "?state=forged&code=stolen",
                                    redirect + "x?state=" + state + "&code=c", redirect + "?code=stolen" }) {
        platform::HttpRequest request;
        request.url = url;
        EXPECT_EQ(platform::HttpClient::perform(request).status, 400) << url;
    }
    // The app's own URL scheme isn't a way in, even with the right key in it.
    EXPECT_FALSE(
        DropboxSession::shared().handleOpenURL("db-" + std::string(dropboxKey) + "://1/connect?code=x"));
    // The right path and state but another port, so this isn't the address that was asked for and
    // the session leaves it alone.
    EXPECT_FALSE(
        DropboxSession::shared().handleOpenURL("http://127.0.0.1:1/dropbox-auth?state=" + state + "&code=y"));
    // Handed a forged state directly, the session takes it as its own hand-back but links nothing, and the
    // pending state is used up.
    EXPECT_TRUE(DropboxSession::shared().handleOpenURL(redirect + "?state=forged&code=stolen"));
    // The genuine state no longer helps once a forged one has ended the link, so it can't be tried
    // again after a wrong guess.
    EXPECT_FALSE(DropboxSession::shared().handleOpenURL(redirect + "?state=" + state + "&code=late"));
    EXPECT_FALSE(DropboxSession::shared().isLinked());
    // No token request shows that the stolen code was turned away before the exchange, not by the
    // server.
    EXPECT_EQ(m_dropbox.oauth().tokenRequests(), 0);
    EXPECT_FALSE(platform::Keychain::get("Dropbox", "oauth2"));
    // The link that hand-back ended is told it was refused.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !ended.empty(); }, 5));
    EXPECT_EQ(ended, std::vector<std::string>{ "The sign-in was refused." });

    // A second link starts afresh after the refused one, and cancelling it is reported in
    // different words from a refusal.
    ended.clear();
    platform::Launcher::setRecorder([](const std::string&) {});
    ASSERT_TRUE(DropboxSession::shared().link([&](const std::string& error) { ended.push_back(error); }));
    platform::Launcher::setRecorder({});
    DropboxSession::shared().cancelLink();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !ended.empty(); }, 5));
    EXPECT_EQ(ended, std::vector<std::string>{ "cancelled" });
}

// Dropbox matches the redirect address with its port, so the configured port is used however it was
// written in the configuration.
TEST_F(DropboxClientTest, TheConfiguredRedirectPortIsUsedWrittenAsANumberOrAsText) {
    // Binds and closes at once to learn a port number that was free a moment ago; the session can
    // then bind it itself.
    auto unusedPort = [] {
        int port = 0;
        ::close(boundLoopbackSocket(port));
        return port;
    };
    for (bool asText : { false, true }) {
        SCOPED_TRACE(asText ? "text" : "integer");
        int port = unusedPort();
        // The stored settings are read back and extended rather than replaced, which keeps the
        // fake's addresses and the keychain choice.
        auto settings = *platform::PropertyList::read(platform::Sandbox::configurationPath())->dictionary();
        settings["dropbox_redirect_port"] =
            asText ? platform::Value(std::to_string(port)) : platform::Value(port);
        ASSERT_TRUE(
            platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath()));
        std::string address;
        platform::Launcher::setRecorder([&](const std::string& url) { address = url; });
        ASSERT_TRUE(DropboxSession::shared().link());
        platform::Launcher::setRecorder({});
        // The address has been recorded by now, so the link is ended to leave none pending when
        // the next round begins.
        DropboxSession::shared().cancelLink();
        std::string redirect;
        for (const auto& [name, value] : platform::queryParameters(address)) {
            if (name == "redirect_uri") redirect = value;
        }
        // The whole address is compared, since a port or path that differs from the registered one
        // would be turned down by Dropbox.
        EXPECT_EQ(redirect, "http://127.0.0.1:" + std::to_string(port) + "/dropbox-auth");
    }
}

// A configured port that another program listens on is named, with the key that chose it, rather than
// blamed on the browser.
TEST_F(DropboxClientTest, ARedirectPortHeldByAnotherProgramIsNamedWithItsKey) {
    int port = 0;
    int holder = boundLoopbackSocket(port);
    // Listening as well as bound, so the port is held the way a running server would hold it.
    ASSERT_EQ(::listen(holder, 1), 0);
    auto settings = *platform::PropertyList::read(platform::Sandbox::configurationPath())->dictionary();
    settings["dropbox_redirect_port"] = platform::Value(port);
    ASSERT_TRUE(
        platform::PropertyList::write(platform::Value(settings), platform::Sandbox::configurationPath()));
    std::vector<std::string> opened, ended;
    platform::Launcher::setRecorder([&](const std::string& url) { opened.push_back(url); });
    // The failure comes back from the call itself and the callback has run by then, as the count
    // below is checked without turning the loop.
    EXPECT_FALSE(DropboxSession::shared().link([&](const std::string& error) { ended.push_back(error); }));
    platform::Launcher::setRecorder({});
    ::close(holder);
    // The port is tried before the browser is opened; otherwise the user would sign in on a page
    // that could not hand anything back.
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0].find("port " + std::to_string(port)), std::string::npos) << ended[0];
    EXPECT_NE(ended[0].find("dropbox_redirect_port"), std::string::npos) << ended[0];
    EXPECT_NE(ended[0].find("in use"), std::string::npos) << ended[0];
    EXPECT_EQ(ended[0].find("browser"), std::string::npos) << ended[0];
}

TEST_F(DropboxClientTest, AFailedExchangeIsToldInTheBrowserAndToTheCaller) {
    using Reply = ServiceFakeServer::Reply;
    // An empty error means that the wording isn't fixed: some error must be given, but its text
    // isn't compared.
    struct Case {
        const char* name;
        Reply reply;
        const char* error;
    } cases[] = {
        { "refused", Reply(400, R"({"error":"invalid_grant","error_description":"The code has expired."})"),
          "The code has expired." },
        { "malformed", Reply(200, "not a token answer"), "The sign-in was refused." },
        { "huge", Reply(200, std::string(size_t(9) << 20, ' ')), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dropbox.server().script("/oauth2/token", { c.reply });
        std::vector<std::string> ended;
        std::vector<std::string> pages;
        {
            FakeBrowser browser;
            ASSERT_TRUE(
                DropboxSession::shared().link([&](const std::string& error) { ended.push_back(error); }));
            // The callback and the page are waited for separately, because nothing fixes which of
            // the two comes first.
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return !ended.empty(); }, 20));
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return !browser.pages().empty(); }, 10));
            pages = browser.pages();
        }
        EXPECT_FALSE(DropboxSession::shared().isLinked());
        if (*c.error) {
            EXPECT_EQ(ended[0], c.error);
        }
        EXPECT_FALSE(ended[0].empty());
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].find("Signed in"), std::string::npos) << pages[0];
        // Both sides must be told the same reason, so the page is compared with the text that the
        // callback received.
        EXPECT_NE(pages[0].find("The sign-in failed: " + ended[0]), std::string::npos) << pages[0];
    }
}

TEST_F(DropboxClientTest, TheListenerGivesUpAfterItsTime) {
    auto configuration = m_dropbox.configuration();
    // Built directly rather than through the session, so that the test can give it a wait of 0.3
    // instead of the session's own.
    platform::OAuthClient client({ configuration["dropbox_authorize_url"],
                                   configuration["dropbox_token_url"],
                                   dropboxKey,
                                   dropboxSecret,
                                   "",
                                   {},
                                   0,
                                   "/callback",
                                   0.3,
                                   "" });
    std::string ended;
    platform::Launcher::setRecorder([](const std::string&) {});
    // The recorder opens nothing, so no code can arrive: the first callback fails the test if it
    // runs, and the second should get the timeout.
    ASSERT_TRUE(client.begin([](const std::string&) { FAIL() << "no hand-back came"; },
                             [&](const std::string& error) { ended = error; }));
    platform::Launcher::setRecorder({});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !ended.empty(); }, 10));
    EXPECT_EQ(ended, "timed out");
}

TEST_F(DropboxClientTest, ListsTheTopOverEveryPageAndOnlyFolders) {
    link();
    m_dropbox.setPageSize(2);
    // Four folders and one file lie at the top; "/Scans/2026" is there to show that the listing
    // doesn't go down into folders.
    for (const char* folder : { "/Scans", "/Bills", "/Taxes", "/Caf\u00e9", "/Scans/2026" })
        m_dropbox.addFolder(folder);
    m_dropbox.addFile("/notes.txt", "text");
    auto recorder = std::make_shared<Recorder>();
    DropboxRestClient client(recorder);
    client.loadMetadata("/");
    wait(*recorder, 1);
    ASSERT_EQ(recorder->listed.size(), 1u) << (recorder->errors.empty() ? "" : recorder->errors[0]);
    auto list = m_dropbox.server().requests("/2/files/list_folder");
    ASSERT_EQ(list.size(), 1u);
    // Dropbox names its top folder with an empty path, so the "/" that the client was given must
    // not be sent as it is.
    EXPECT_EQ(readJson(list[0].body), Value(Object{ { "path", "" } })) << list[0].body;
    // Pages of 2, 2 and 1: the first comes with the listing request and the other two with
    // continue requests, yet one answer reaches the delegate.
    EXPECT_EQ(m_dropbox.server().requests("/2/files/list_folder/continue").size(), 2u)
        << "five entries, pages of two";
    std::vector<std::string> folders;
    for (const auto& entry : recorder->listed[0].contents)
        if (entry.isDirectory) folders.push_back(entry.filename);
    // The file is still in the contents, so a caller that wants folders has to filter on
    // isDirectory as the loop above does.
    EXPECT_EQ(recorder->listed[0].contents.size(), 5u);
    EXPECT_EQ(folders.size(), 4u);

    client.createFolder("/Scans/New");
    wait(*recorder, 2);
    EXPECT_EQ(recorder->created, std::vector<std::string>{ "/Scans/New" });
    // Creating the same folder again provokes a conflict, which is reported as an error and not
    // passed off as success.
    client.createFolder("/Scans/New");
    wait(*recorder, 3);
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0], "path/conflict/folder/") << "the service's summary, not a request dump";
}

TEST_F(DropboxClientTest, UploadsWithAnAsciiArgumentAndKeepsBothOfOneName) {
    link();
    m_dropbox.addFolder("/Scans");
    std::string pdf = file("page.pdf", "%PDF-1.4 bytes");
    auto recorder = std::make_shared<Recorder>();
    DropboxRestClient client(recorder);
    // The folder is given once with and once without a trailing slash, and both must come out as
    // one path. As the name is also the same, the second upload is kept beside the first with "
    // (1)" added.
    client.uploadFile("Caf\u00e9.pdf", "/Scans/", pdf);
    client.uploadFile("Caf\u00e9.pdf", "/Scans", pdf);
    client.uploadFile("top.pdf", "/", pdf);
    wait(*recorder, 3);
    EXPECT_EQ(recorder->uploaded,
              (std::vector<std::string>{ "/Scans/Caf\u00e9.pdf", "/Scans/Caf\u00e9 (1).pdf", "/top.pdf" }));
    auto uploads = m_dropbox.server().requests("/2/files/upload");
    ASSERT_EQ(uploads.size(), 3u);
    // The upload's arguments travel in an HTTP header, which has to be plain ASCII, so the
    // accented letter is sent as a JSON escape.
    std::string argument = uploads[0].headers["dropbox-api-arg"];
    EXPECT_NE(argument.find("/Scans/Caf\\u00e9.pdf"), std::string::npos) << argument;
    EXPECT_TRUE(std::all_of(argument.begin(), argument.end(), [](unsigned char c) { return c < 0x80; }));
    // Reading the JSON back shows that the escape still stands for the same name, and that adding
    // with automatic renaming is what keeps both files.
    EXPECT_EQ(readJson(argument), Value(Object{ { "path", "/Scans/Caf\u00e9.pdf" },
                                                { "mode", "add" },
                                                { "autorename", true },
                                                { "mute", false } }))
        << argument;
    EXPECT_EQ(uploads[0].headers["content-type"], "application/octet-stream");
    EXPECT_EQ(uploads[0].body, "%PDF-1.4 bytes");
    // At the top the folder's slash and the joining slash must not double up.
    EXPECT_EQ(readJson(uploads[2].headers["dropbox-api-arg"])["path"], Value("/top.pdf"));
}

TEST_F(DropboxClientTest, LargeFilesGoUpInASession) {
    link();
    std::string bytes(10000, 'x');
    // A repeating alphabet instead of one letter: 3000 isn't a multiple of 26, so a chunk that is
    // lost, repeated or out of place changes the text.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::string path = file("large.pdf", bytes);
    std::string received;
    std::string committed;
    using Reply = ServiceFakeServer::Reply;
    auto& server = m_dropbox.server();
    // These three routes stand in for the upload session and gather the bytes in the order in
    // which they arrive.
    server.route("POST", "/2/files/upload_session/start", [&](const auto& request) {
        received = request.body;
        return Reply{ 200, R"({"session_id": "s1"})" };
    });
    server.route("POST", "/2/files/upload_session/append_v2", [&](const auto& request) {
        Value argument = readJson(request.headers.at("dropbox-api-arg"));
        // The cursor must name exactly the number of bytes received so far; a wrong offset is
        // refused, as Dropbox itself does.
        if (argument["cursor"]["offset"] != Value(received.size()))
            return Reply{ 409, R"({"error_summary": "incorrect_offset/"})" };
        received += request.body;
        return Reply{ 200, "null" };
    });
    server.route("POST", "/2/files/upload_session/finish", [&](const auto& request) {
        Value argument = readJson(request.headers.at("dropbox-api-arg"));
        received += request.body;
        // The target path is sent with the last request, so nothing is committed until all the
        // bytes are there.
        committed = argument["commit"]["path"].string() ? *argument["commit"]["path"].string() : "";
        return Reply{ 200, R"({"name": "large.pdf", "path_display": "/large.pdf"})" };
    });
    auto recorder = std::make_shared<Recorder>();
    DropboxRestClient client(recorder);
    // The 10000 bytes are over the first limit of 4096, so they go in pieces of 3000: one with the
    // start, two appended and the last 1000 with the finish. That is why two append requests are
    // expected.
    client.setUploadLimits(4096, 3000);
    client.uploadFile("large.pdf", "/", path);
    wait(*recorder, 1);
    EXPECT_EQ(recorder->uploaded, std::vector<std::string>{ "/large.pdf" });
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(committed, "/large.pdf");
    EXPECT_EQ(server.requests("/2/files/upload_session/append_v2").size(), 2u);
}

TEST_F(DropboxClientTest, RefreshesAnExpiredTokenAndFailsWhenTheRefreshIsRefused) {
    link();
    auto recorder = std::make_shared<Recorder>();
    DropboxRestClient client(recorder);
    m_dropbox.oauth().expireAccessToken();
    client.loadMetadata("/");
    wait(*recorder, 1);
    EXPECT_EQ(recorder->listed.size(), 1u);
    // The first request is refused for its expired token, and the same listing is sent again after
    // the refresh.
    EXPECT_EQ(m_dropbox.server().requests("/2/files/list_folder").size(), 2u);
    // The new token has to replace the stored one too, or the next start would begin with the
    // expired token.
    EXPECT_NE(platform::Keychain::get("Dropbox", "oauth2")->find(m_dropbox.oauth().accessToken()),
              std::string::npos)
        << "the refreshed token is kept";

    m_dropbox.oauth().expireAccessToken();
    m_dropbox.oauth().refuseRefresh();
    // One more answer is expected in total, and with no refresh to be had it is the service's own
    // error for the expired token.
    client.loadMetadata("/");
    wait(*recorder, 2);
    EXPECT_EQ(recorder->errors, std::vector<std::string>{ "expired_access_token/" });
}

TEST_F(DropboxClientTest, NotLinkedSendsNothingAndACancelledClientAnswersNothing) {
    auto recorder = std::make_shared<Recorder>();
    {
        DropboxRestClient client(recorder);
        // Without a link the call still answers, with an error, so a caller waiting on the
        // delegate isn't left hanging.
        client.loadMetadata("/");
        wait(*recorder, 1);
        EXPECT_EQ(recorder->errors.size(), 1u);
        EXPECT_TRUE(m_dropbox.server().requests().empty());
    }
    link();
    // Set up after linking, so that the listing is still under way when it is cancelled on the
    // next lines.
    m_dropbox.server().script("/2/files/list_folder", { ServiceFakeServer::Reply{ 200, "{}", 0.5 } });
    DropboxRestClient client(recorder);
    client.loadMetadata("/");
    client.cancelAllRequests();
    // Turns the loop for a full second, past the 0.5 given with the reply, so a late answer would
    // be counted.
    RunLoop::main().runUntil([] { return false; }, 1);
    // The one answer is the error from the unlinked client above, as both clients report to the
    // same recorder.
    EXPECT_EQ(recorder->answers(), 1u);
}

}  // namespace
}  // namespace folivan::testing
