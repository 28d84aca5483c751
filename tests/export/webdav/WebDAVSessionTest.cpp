// The WebDAV session against a real Apache with mod_dav on 127.0.0.1: addresses, the folder check with its
// failures (missing, a file, a refused sign-in, a redirect, certificates), listings and uploads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/webdav/UserAgent.h"
#include "export/webdav/WebDAVRemoteObject.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "tests/export/webdav/WebDAVFixture.h"

namespace folivan::testing {
namespace {

TEST(WebDAVSessionAddress, SchemePortAndFolderComeFromTheAddress) {
    struct Case {
        const char* url;
        const char* folder;
        const char* scheme;
        int port;
        const char* rootpath;
        const char* path;
    } cases[] = {
        { "http://h", "", "http", 80, "/", "/" },
        { "https://h", "", "https", 443, "/", "/" },
        { "HTTP://h:8443/dav", "", "http", 8443, "/dav/", "/dav/" },
        { "http://h/a%20b", "", "http", 80, "/a b/", "/a b/" },
        { "http://h/dav/", "docs/sub", "http", 80, "/dav/", "/dav/docs/sub/" },
        { "http://h/dav", "/docs/sub", "http", 80, "/dav/", "/dav/docs/sub/" },
        { "http://h//dav//x/", "", "http", 80, "/dav/x/", "/dav/x/" },
    };
    for (const Case& c : cases) {
        auto profile = WebDAVProfile::init();
        profile->setUrl(c.url);
        profile->setPath(c.folder);
        auto session = WebDAVSession::initWithProfile(profile);
        // This has to stop the test, since the lines below dereference the session.
        ASSERT_NE(session, nullptr) << c.url;
        EXPECT_EQ(session->scheme(), c.scheme) << c.url;
        EXPECT_EQ(session->port(), c.port) << c.url;
        EXPECT_EQ(session->rootpath(), c.rootpath) << c.url;
        EXPECT_EQ(session->path(), c.path) << c.url;
    }
    // Without a host there is nothing to connect to, so the factory returns null instead of a
    // session that would fail later. A path alone, a scheme alone, an empty string and an empty
    // host before a path all count as that.
    for (const char* noHost : { "/dav", "http://", "", "http:///dav" }) {
        auto profile = WebDAVProfile::init();
        profile->setUrl(noHost);
        EXPECT_EQ(WebDAVSession::initWithProfile(profile), nullptr) << noHost;
    }
    EXPECT_EQ(WebDAVSession::initWithProfile(WebDAVProfile::init()), nullptr);
}

class WebDAVSessionTest : public WebDAVFixture {};

// The message is empty on success, carries the server's status for a missing folder, and is the
// session's own sentence for a file. "/dav/Scans" passes without its closing slash because the
// session's path gets one.
TEST_F(WebDAVSessionTest, CheckConnectionTellsWhatIsWrongWithTheFolder) {
    m_server.makeFolder("Scans");
    struct Case {
        const char* path;
        bool success;
        const char* message;
    } cases[] = {
        { "/dav/", true, "" },
        { "/dav/Scans", true, "" },
        { "/dav/nope/", false, "404 Not Found" },
        { "/dav/file.txt", false, "file.txt is not a folder" },
    };
    for (const Case& c : cases) {
        auto result = session(c.path)->checkConnection();
        EXPECT_EQ(result.success, c.success) << c.path;
        EXPECT_EQ(result.message, c.message) << c.path;
    }
}

// The first request goes out without credentials and is answered with 401; the second carries the
// wrong password and gets the other 401. A third would mean that the same refused password had
// been offered again.
TEST_F(WebDAVSessionTest, ARefusedPasswordIsOfferedOnceAndReportedWithNeonsText) {
    auto result = session("/dav/", "wrong")->checkConnection();
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.message.find("authenticate"), std::string::npos) << result.message;
    // The quote before 401 is the one that closes the request in the log line, so a 401 in a path
    // or a byte count is not counted.
    EXPECT_EQ(count(m_server.accessLog(), "\" 401 "), 2u) << m_server.accessLog();
}

// A password cut to fit would reach the server as a different password and be reported as a wrong
// one. With the terminating zero 256 characters need 257 bytes, one more than the buffer holds,
// while 255 need exactly 256.
TEST_F(WebDAVSessionTest, CredentialsTooLongForNeonAreRefusedNotCut) {
    const std::string longPassword(256, 'p');
    auto result = session("/dav/", longPassword)->checkConnection();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "User name or password is too long");
    // The only 401 is the answer to the request without credentials: the session gives up before
    // it sends any. The count is taken here because the next check adds requests of its own to the
    // same log.
    EXPECT_EQ(count(m_server.accessLog(), "\" 401 "), 1u);
    // 255 bytes still fit neon's buffer with its terminating zero: the server sees them whole.
    auto fits = session("/dav/", std::string(255, 'p'))->checkConnection();
    // Only the length complaint is ruled out here; whether the sign-in succeeds is left open.
    EXPECT_NE(fits.message, "User name or password is too long");
}

TEST_F(WebDAVSessionTest, DigestSignInSucceeds) {
    auto result = WebDAVSession::initWithProfile(profile(m_server.httpURL() + "/digest/"))->checkConnection();
    EXPECT_TRUE(result.success) << result.message;
}

TEST_F(WebDAVSessionTest, ARedirectIsReportedWithItsLocationAndNotFollowed) {
    auto result = session("/moved/")->checkConnection();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Redirect to " + m_server.httpURL() + "/dav/");
    // The object is opened through a session for another folder, so the redirect is met by the
    // object's own request and not by a folder check.
    auto folder = WebDAVRemoteObject::init("/moved/", session("/")->session());
    EXPECT_EQ(folder->status(), WebDAVRemoteObject::redirectStatus);
    // A followed redirect would show up in the log as a request for "/dav/".
    EXPECT_EQ(count(m_server.accessLog(), "/dav/ HTTP"), 0u);
}

// The same server is asked three times with one thing changed each time: first as it should be,
// then under a host name its certificate does not cover, then with a different authority trusted.
// The switch of authority comes last because the first two checks need the right one.
TEST_F(WebDAVSessionTest, CertificatesAreVerified) {
    auto https = [&](const std::string& host) {
        auto url = "https://" + host + ":" + std::to_string(m_server.httpsPort()) + "/dav/";
        return WebDAVSession::initWithProfile(profile(url))->checkConnection();
    };
    auto trusted = https("127.0.0.1");
    EXPECT_TRUE(trusted.success) << trusted.message;
    auto wrongName = https("localhost");
    EXPECT_FALSE(wrongName.success);
    // The word in the message shows that the certificate was the reason, and not a refused
    // connection or sign-in.
    EXPECT_NE(wrongName.message.find("certificate"), std::string::npos) << wrongName.message;
    trust(m_server.otherCaPath());
    auto otherCa = https("127.0.0.1");
    EXPECT_FALSE(otherCa.success);
    EXPECT_NE(otherCa.message.find("certificate"), std::string::npos) << otherCa.message;
}

// Only folders directly below the session's path become targets: "Scans/2013" and "Scans/2014"
// contribute a single "Scans". Their children are left unloaded until asked for, and a target
// counts as not deletable until loading has shown the folder to be empty.
TEST_F(WebDAVSessionTest, TargetsAreTheSubFoldersInServerOrder) {
    for (const char* folder : { "Scans/2013", "Scans/2014", "Invoices", "empty", "files" })
        m_server.makeFolder(folder);
    m_server.writeFile("files/a.pdf", "%PDF");
    // The local variable hides the fixture's method of the same name, even within its own
    // initialiser, so the call needs "this->".
    auto session = this->session("/dav/");
    auto targets = session->targets();
    std::vector<std::string> names;
    for (const auto& target : targets) {
        names.push_back(target->name);
        EXPECT_TRUE(target->lazyChildren);
        EXPECT_TRUE(target->canCreateChild);
        EXPECT_FALSE(target->canBeDeleted);
        EXPECT_EQ(target->privateName, "/dav/" + target->name + "/");
    }
    std::vector<std::string> serverOrder;
    // The order in which a server lists a folder is not fixed, so the expected order is read from
    // a second listing instead of being written down.
    for (const auto& child : WebDAVRemoteObject::init("/dav/", session->session())->getChildren()) {
        if (child->isDirectory()) serverOrder.push_back(child->name());
    }
    EXPECT_EQ(names, serverOrder);
    // The order has been compared by now, so sorting can make the set of names predictable.
    // Capitals sort before small letters, which puts "Scans" ahead of "empty".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{ "Invoices", "Scans", "empty", "files", "small" }));

    // Builds a target from its path alone and loads its children. The flag is set to false first,
    // so a true value afterwards must come from the loading.
    auto loaded = [&](const std::string& name) {
        auto target = session->targetFromPrivateName("/dav/" + name + "/");
        target->canBeDeleted = false;
        session->loadChildrenForTarget(*target);
        EXPECT_FALSE(target->lazyChildren);
        return target;
    };
    EXPECT_TRUE(loaded("empty")->canBeDeleted);
    // "files" holds a PDF but no folder, so it has no children and still may not be deleted: files
    // count for that, though they are not listed.
    EXPECT_FALSE(loaded("files")->canBeDeleted);
    EXPECT_TRUE(loaded("files")->children.empty());
    EXPECT_EQ(loaded("Scans")->children.size(), 2u);

    // A target without a private name has no folder to ask for. Loading leaves it as it was, still
    // marked as not loaded.
    SyncUploadTarget nameless;
    nameless.lazyChildren = true;
    session->loadChildrenForTarget(nameless);
    EXPECT_TRUE(nameless.lazyChildren);
    EXPECT_TRUE(this->session("/dav/file.txt")->targets().empty());
}

// Callers pass and receive plain UTF-8 names; the escaping happens only in requests. "ä" is the
// bytes C3 A4 and travels as "%c3%a4". An unescaped "#" would start a fragment, and "a b#c" would
// reach the server as "a b".
TEST_F(WebDAVSessionTest, NamesAreEscapedOnTheWireAndPlainOnDisk) {
    const std::string local = m_root + "/page.pdf";
    std::ofstream(local) << "%PDF-1.4 bytes";
    auto session = this->session("/dav/");
    for (const char* name : { "Rechnung März", "a b#c" }) {
        // With a null parent the folder is made directly in the session's own folder, as the MKCOL
        // lines in the log confirm.
        auto made = session->createTarget(session->privateNameForTarget(name, nullptr), name);
        EXPECT_TRUE(made.success) << name << ": " << made.message;
        EXPECT_TRUE(std::filesystem::is_directory(m_server.davFolder() + "/" + name)) << name;
    }
    auto result = session->upload(local, "Rechnung März", "pdf", "application/pdf");
    EXPECT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.identifier, "/dav/Rechnung März.pdf");
    EXPECT_EQ(readBack(m_server.davFolder() + "/Rechnung März.pdf"), "%PDF-1.4 bytes");
    // This copy holds the requests up to here; the user agent is looked up in it further down as
    // well.
    const std::string log = m_server.accessLog();
    EXPECT_NE(log.find("MKCOL /dav/Rechnung%20M%c3%a4rz"), std::string::npos) << log;
    EXPECT_NE(log.find("MKCOL /dav/a%20b%23c"), std::string::npos) << log;
    // The bytes go under a hidden name and take the file's name in one rename.
    EXPECT_NE(log.find("PUT /dav/.~Rechnung%20M%c3%a4rz.pdf."), std::string::npos) << log;
    EXPECT_NE(log.find("MOVE /dav/.~Rechnung%20M%c3%a4rz.pdf."), std::string::npos) << log;
    // The search is pinned to position 0, so it yields 0 exactly when a name begins with ".~".
    // None may remain once the rename is done.
    for (const auto& entry : std::filesystem::directory_iterator(m_server.davFolder()))
        EXPECT_NE(entry.path().filename().string().rfind(".~", 0), 0u) << entry.path();

    auto listed = session->targets();
    std::vector<std::string> names;
    for (const auto& target : listed) names.push_back(target->name);
    EXPECT_NE(std::find(names.begin(), names.end(), "a b#c"), names.end());

    EXPECT_TRUE(session->deleteTarget("/dav/a b#c/").success);
    EXPECT_FALSE(std::filesystem::exists(m_server.davFolder() + "/a b#c"));
    // The log puts the agent in quotes, and including both makes this a match of the whole header:
    // the app's own string followed by neon's.
    const std::string agent = "\"" + UserAgent::getNameString() + " neon/0.32.5\"";
    EXPECT_NE(log.find(agent), std::string::npos) << agent << "\n" << log;
    EXPECT_EQ(UserAgent::getNameString(), "Folivan/" + platform::Bundle::shortVersionString() + "; iPhone/" +
                                              platform::DeviceProfile::current().systemVersion);
}

// The plain name is tried first, then "-1", "-2" and so on. The first upload finds "Document
// title.pdf" taken and becomes "-1"; the second finds both taken and becomes "-2". The old file
// keeps its content, and a null target means the session's own folder.
TEST_F(WebDAVSessionTest, FreeNameUploadNumbersTakenNames) {
    const std::string local = m_root + "/page.pdf";
    std::ofstream(local) << "new";
    auto session = this->session("/dav/");
    m_server.writeFile("Document title.pdf", "old");
    EXPECT_EQ(session->uploadDocument(nullptr, local).identifier, "/dav/Document title-1.pdf");
    EXPECT_EQ(session->uploadDocument(nullptr, local).identifier, "/dav/Document title-2.pdf");
    EXPECT_EQ(readBack(m_server.davFolder() + "/Document title.pdf"), "old");
    EXPECT_EQ(readBack(m_server.davFolder() + "/Document title-2.pdf"), "new");
    auto images = session->uploadDocument(nullptr, std::vector<std::pair<std::string, std::string>>{
                                                       { "page 1", local }, { "page 2", local } });
    ASSERT_TRUE(images);
    // Several images give one result, and it identifies the last of them.
    EXPECT_EQ(images->identifier, "/dav/page 2.jpg");
    // An empty list has nothing to upload and gives an empty result, not a success.
    EXPECT_FALSE(session->uploadDocument(nullptr, std::vector<std::pair<std::string, std::string>>{}));
}

TEST_F(WebDAVSessionTest, AfterTheFirstNineNumbersANameGetsARandomNumber) {
    const std::string local = m_root + "/page.pdf";
    std::ofstream(local) << "new";
    m_server.writeFile("scan.pdf", "taken");
    // With the plain name this makes ten taken names, so the counted numbers are used up.
    for (int i = 1; i <= 9; ++i) m_server.writeFile("scan-" + std::to_string(i) + ".pdf", "taken");
    auto result = session("/dav/")->upload(local, "scan", "pdf", "application/pdf");
    ASSERT_TRUE(result.success) << result.message;
    // "/dav/scan-<digits>.pdf"
    const std::string& identifier = result.identifier;
    const std::string start = "/dav/scan-", end = ".pdf";
    // The checks stop the test in this order for a reason: without both ends the length computed
    // below could wrap around, and std::stol throws on text without digits. For
    // "/dav/scan-123456.pdf" the digits are 20 - 10 - 4 = 6 characters long.
    ASSERT_TRUE(identifier.starts_with(start) && identifier.ends_with(end)) << identifier;
    const std::string digits = identifier.substr(start.size(), identifier.size() - start.size() - end.size());
    ASSERT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) << identifier;
    const long number = std::stol(digits);
    // The random number is 0 or lies between 10 and 999999, which keeps it apart from the nine
    // numbers already tried.
    EXPECT_TRUE(number < 1000000 && !(number >= 1 && number <= 9)) << number;
    EXPECT_EQ(readBack(m_server.davFolder() + "/scan-" + digits + ".pdf"), "new");
}

TEST_F(WebDAVSessionTest, AFailedFreeNameUploadLeavesNothingBehind) {
    const std::string local = m_root + "/big.pdf";
    std::ofstream(local) << std::string(4096, 'x');
    auto session = this->session("/dav/small");
    auto result = session->upload(local, "big", "pdf", "application/pdf");
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.message.find("413"), std::string::npos) << result.message;
    EXPECT_TRUE(std::filesystem::is_empty(m_server.davFolder() + "/small"));
    // The DELETE shows that the client cleans up by itself and does not rely on the server
    // discarding a refused body. It may do so because the name was free before this upload.
    EXPECT_NE(m_server.accessLog().find("DELETE /dav/small/big.pdf"), std::string::npos);
}

// The file has to be opened before the request starts. Otherwise an empty body could replace a
// good file on the server.
TEST_F(WebDAVSessionTest, AnUnreadableLocalFileSendsNoRequest) {
    auto session = this->session("/dav/");
    auto target = WebDAVRemoteObject::initWithoutRefresh("/dav/x.pdf", session->session());
    EXPECT_FALSE(target->createFromLocalFile(m_root + "/missing.pdf", "application/pdf"));
    EXPECT_TRUE(target->gotError());
    EXPECT_EQ(count(m_server.accessLog(), "PUT "), 0u);
}

}  // namespace
}  // namespace folivan::testing
