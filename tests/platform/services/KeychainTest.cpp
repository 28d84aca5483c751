// The keychain in both of its homes: the private file (modes checked with stat, never in Documents) and
// the Secret Service of a gnome-keyring-daemon that the test starts on a bus of its own, with the item
// read back by secret-tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/Keychain.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProgressBound.h"
#include "tests/support/TestSandbox.h"

namespace folivan::testing {
namespace {

using platform::Keychain;

// Exercises the keychain against its two stores and checks each result twice where it can: through
// the keychain's own calls, and from outside with stat, the raw file or another client. The
// fixtures settle the store before a test's first keychain call: one writes the configuration
// entry, the other leaves it alone and points the environment at a private bus where a secret
// service answers. The file tests then cover keys, modes, encodings, damage and refusal. The
// service test ends by writing the configuration entry itself, to show that it outranks a running
// service.
void configureKeychain(const std::string& choice) {
    platform::PropertyList::write(platform::Value(platform::Dictionary{ { "keychain", choice } }),
                                  platform::Sandbox::configurationPath());
}

class KeychainFileTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        configureKeychain("file");
    }
};

TEST_F(KeychainFileTest, SecretsAreKeptByServiceAndAccount) {
    // A secret never saved comes back as nullopt, which keeps it apart from an empty one.
    EXPECT_EQ(Keychain::get("Mail", "1"), std::nullopt);
    EXPECT_TRUE(Keychain::set("Mail", "1", "one"));
    EXPECT_TRUE(Keychain::set("Mail", "2", "two"));
    EXPECT_TRUE(Keychain::set("Other", "1", "else"));
    // Saving the same pair again replaces its secret. Mail/2 and Other/1 each share one half of
    // the key with Mail/1, so a lookup by only one half would show up below.
    EXPECT_TRUE(Keychain::set("Mail", "1", "one again"));
    EXPECT_EQ(Keychain::get("Mail", "1"), "one again");
    EXPECT_TRUE(Keychain::remove("Mail", "1"));
    EXPECT_EQ(Keychain::get("Mail", "1"), std::nullopt);
    EXPECT_EQ(Keychain::get("Mail", "2"), "two");
    // Removing an account that is not there counts as success; false is left for a keychain that
    // could not be used.
    EXPECT_TRUE(Keychain::remove("Mail", "missing"));
    EXPECT_TRUE(Keychain::removeAll("Mail"));
    EXPECT_EQ(Keychain::get("Mail", "2"), std::nullopt);
    EXPECT_EQ(Keychain::get("Other", "1"), "else");
}

TEST_F(KeychainFileTest, TheFileIsPrivateAndOutsideDocuments) {
    ::umask(022);
    // Under umask 022 a file asked for as 0666 becomes 0644 and a folder asked for as 0777 becomes
    // 0755, so the exact modes below show that the keychain asks for tighter ones itself.
    ASSERT_TRUE(Keychain::set("Folivan WebDAV", "1", "secret"));
    struct stat file {
    }, folder{};
    ASSERT_EQ(::stat(Keychain::filePath().c_str(), &file), 0);
    ASSERT_EQ(::stat((platform::Sandbox::libraryPath() + "/Keychain").c_str(), &folder), 0);
    // The mask 07777 drops the file type but keeps the set-id and sticky bits, so equality rules
    // those out too.
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    // rfind from position 0 can match only at the start, so npos means the path does not begin
    // with the Documents path.
    EXPECT_EQ(Keychain::filePath().rfind(platform::Sandbox::documentsPath(), 0), std::string::npos);
    // Replaced, it is still private: the new file is made 0600 before it holds anything.
    ASSERT_TRUE(Keychain::set("Folivan WebDAV", "2", "another"));
    ASSERT_EQ(::stat(Keychain::filePath().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
}

// Services, accounts and secrets of any letters and length stay readable through every later save; one
// that the file could not hold is refused at once, and the others stay.
TEST_F(KeychainFileTest, EverySecretIsKeptAcrossSavesWhateverItsNames) {
    struct Item {
        std::string service, account, secret;
    };
    // Keep "plain" last: the final loop skips the last item because it has been removed by then.
    // Its secret "8080" looks like a number and must still return as text.
    const std::vector<Item> items = {
        { "Mail", "ren\u00e9@example.org", "p\u00e4ss" },
        { "Folivan WebDAV", "\u00ff", "one byte above 0x7f" },
        { "\u65e5\u672c", "\u30e6\u30fc\u30b6\u30fc", "\u79d8\u5bc6" },
        { "Dropbox", std::string(2000, 'a') + "\u00e9", std::string(10000, 's') },
        { "\U0001F600 service", "account", "\U0001F511" },
        { "Mail", "plain", "8080" },
    };
    for (const auto& item : items) ASSERT_TRUE(Keychain::set(item.service, item.account, item.secret));
    auto expectAll = [&] {
        for (const auto& item : items) EXPECT_EQ(Keychain::get(item.service, item.account), item.secret);
    };
    expectAll();

    platform::ConsoleCapture::start();
    // A lone byte 0xe9 opens a three-byte sequence in UTF-8, so a name that ends there is not
    // valid.
    EXPECT_FALSE(Keychain::set("Mail", "caf\xe9", "not UTF-8 as written"));
    // The length 9 counts 3 letters, the zero byte and 5 letters; without it the string would stop
    // at "cut" and be a valid secret.
    EXPECT_FALSE(Keychain::set("Mail", "other", std::string("cut\0short", 9)));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Property list cannot be written"));
    // A line about damage would mean the bad entry had reached the file and spoiled it, instead of
    // being refused before the write.
    EXPECT_FALSE(platform::ConsoleCapture::hasLineContaining("is damaged"));
    expectAll();
    EXPECT_TRUE(Keychain::remove("Mail", "plain"));
    EXPECT_EQ(Keychain::get("Mail", "plain"), std::nullopt);
    for (size_t i = 0; i + 1 < items.size(); ++i)
        EXPECT_EQ(Keychain::get(items[i].service, items[i].account), items[i].secret);
}

// A file another writer made with a Latin-1 account name reads, and the next save keeps it.
TEST_F(KeychainFileTest, AnotherWritersLatin1NamesSurviveTheNextSave) {
    // The declaration names no encoding and the 0xe9 bytes are not valid UTF-8. A hex escape
    // swallows every hex digit after it, so a letter from a to f straight after \xe9 would change
    // the byte.
    std::string text =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Mail</key><dict>"
        "<key>ren\xe9</key><string>s\xe9same</string></dict></dict></plist>";
    ASSERT_TRUE(Keychain::set("Mail", "first", "made"));
    // The mode has to be 0600, since a file that others can read is refused before its contents
    // matter. This replaces the whole file, so the account "first" is gone.
    ASSERT_TRUE(
        platform::writeFileAtomically(Keychain::filePath(), platform::Data(text.begin(), text.end()), 0600));
    EXPECT_EQ(Keychain::get("Mail", "ren\u00e9"), "s\u00e9same");
    // Saving under another service still has to carry the Mail entries over, and the name read as
    // Latin-1 must be found again under its UTF-8 spelling.
    ASSERT_TRUE(Keychain::set("Dropbox", "1", "token"));
    EXPECT_EQ(Keychain::get("Mail", "ren\u00e9"), "s\u00e9same");
    EXPECT_EQ(Keychain::get("Dropbox", "1"), "token");
}

TEST_F(KeychainFileTest, ADamagedFileIsKeptAsideAndSaidSoBeforeANewOneStarts) {
    ASSERT_TRUE(Keychain::set("Mail", "1", "one"));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next read. Truncating keeps the file's 0600 mode, which leaves the contents as the only
    // thing wrong.
    std::ofstream(Keychain::filePath(), std::ios::trunc) << "not a property list";
    platform::ConsoleCapture::start();
    EXPECT_EQ(Keychain::get("Mail", "1"), std::nullopt);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("keychain.plist is damaged; it was kept as"));
    EXPECT_TRUE(Keychain::set("Mail", "1", "new"));
    EXPECT_EQ(Keychain::get("Mail", "1"), "new");
    std::vector<std::string> kept;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::Sandbox::libraryPath() + "/Keychain"))
        if (entry.path().filename().string().starts_with("keychain.plist.damaged-"))
            kept.push_back(entry.path().string());
    // Exactly one copy: the save that follows starts a new file and sets nothing more aside.
    ASSERT_EQ(kept.size(), 1u);
    const std::string damaged = "not a property list";
    EXPECT_EQ(platform::readFile(kept.front()), platform::Data(damaged.begin(), damaged.end()));
}

TEST_F(KeychainFileTest, AFileOthersCanReadOrALinkInItsPlaceIsRefused) {
    const std::string elsewhere = m_root + "/elsewhere.plist";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* line;
    };
    const std::vector<Case> cases = {
        { "readable by others", [] { ::chmod(Keychain::filePath().c_str(), 0644); },
          "keychain.plist can be read or written by others; it is not used" },
        { "symbolic link",
          [&] {
              // The target is a valid property list with private modes, so the link itself is the
              // only ground for refusal.
              platform::PropertyList::write(platform::Value(platform::Dictionary{}), elsewhere);
              ::chmod(elsewhere.c_str(), 0600);
              std::filesystem::remove(Keychain::filePath());
              std::filesystem::create_symlink(elsewhere, Keychain::filePath());
          },
          "keychain.plist is a symbolic link; it is not used" },
        { "folder a symbolic link",
          [&] {
              // The real folder moves with its good file inside, so reading through the link would
              // succeed if links were followed.
              const std::string folder = platform::Sandbox::libraryPath() + "/Keychain";
              std::filesystem::rename(folder, m_root + "/elsewhere");
              std::filesystem::create_directory_symlink(m_root + "/elsewhere", folder);
          },
          "Keychain is not a folder; the keychain is not used" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all on a link removes the link and not its target, so the folder moved by the
        // last case needs its own removal. Each case then starts from a fresh, usable keychain.
        std::filesystem::remove_all(platform::Sandbox::libraryPath() + "/Keychain");
        std::filesystem::remove_all(m_root + "/elsewhere");
        ASSERT_TRUE(Keychain::set("Mail", "1", "one"));
        c.make();
        // Read after make(), which may create this file; in the first case it does not exist yet.
        auto before = platform::readFile(elsewhere);
        platform::ConsoleCapture::start();
        EXPECT_EQ(Keychain::get("Mail", "1"), std::nullopt);
        EXPECT_FALSE(Keychain::set("Mail", "2", "two"));
        // Unlike a missing account, which removes as true, a refused file makes removal fail.
        EXPECT_FALSE(Keychain::remove("Mail", "1"));
        EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining(c.line));
        // Nothing went through the link, and the refused file stays as it was.
        EXPECT_EQ(platform::readFile(elsewhere), before);
        // symlink_status does not follow the final link, so a link left in the file's place counts
        // as existing.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(Keychain::filePath())));
    }
}

// A session bus and a keyring daemon of the test's own, in a temporary HOME and XDG_RUNTIME_DIR.
class KeychainSecretServiceTest : public TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        // A missing program fails the test here by name, not later as a wait that runs out.
        for (const char* program : { "dbus-daemon", "gnome-keyring-daemon", "secret-tool", "dbus-send" }) {
            ASSERT_TRUE(programAvailable(program)) << program;
        }
        m_home = makeTemporaryFolder("folivan-keyring");
        ::mkdir((m_home + "/run").c_str(), 0700);
        ::mkdir((m_home + "/home").c_str(), 0700);
        const std::string config = m_home + "/bus.conf";
        // No service folders: nothing is started on demand behind the test's back.
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << m_home << "/run/bus</listen><auth>EXTERNAL</auth>"
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        m_address = "unix:path=" + m_home + "/run/bus";
        // HOME may be unset, so the optional lets TearDown tell that from an empty value.
        if (const char* home = std::getenv("HOME")) m_savedHome = home;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
        ::setenv("HOME", (m_home + "/home").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_home + "/run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home + "/home/.local/share").c_str(), 1);
        // The daemons inherit the environment, so the variables are set before either starts. With
        // --nofork the bus stays the process that stop() can end.
        ASSERT_TRUE(m_bus.start({ "dbus-daemon", "--nofork", "--config-file=" + config }));
        // The keyring needs a bus to connect to, so its start waits for the socket to appear.
        ASSERT_TRUE(waitFor([&] { return ::access((m_home + "/run/bus").c_str(), F_OK) == 0; }));
        ASSERT_TRUE(
            m_keyring.start({ "gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock" }));
        // With --unlock the daemon reads the password from standard input up to its end, so the
        // input must be closed.
        m_keyring.sendInputAndClose("keyring password");
        // A running daemon is not enough: the keychain can reach it only once it owns its name on
        // the bus. NameHasOwner asks the bus itself, so it gets an answer before that too.
        ASSERT_TRUE(waitFor([] {
            auto reply =
                runProgram({ "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                             "string:org.freedesktop.secrets" });
            return reply.out.find("boolean true") != std::string::npos;
        }));
    }
    void TearDown() override {
        // The keyring is a client of the bus, so it stops first.
        m_keyring.stop();
        m_bus.stop();
        for (const char* name : { "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_DATA_HOME" })
            ::unsetenv(name);
        if (m_savedHome) {
            ::setenv("HOME", m_savedHome->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
        TestSandbox::TearDown();
    }

    // Tries the predicate about every 20 ms and returns false once the bound has passed, so
    // callers must assert the result.
    template <class Predicate>
    static bool waitFor(Predicate predicate) {
        ProgressBound bound(30);
        while (!bound.passed()) {
            if (predicate()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string m_home;
    std::string m_address;
    std::optional<std::string> m_savedHome;
    BackgroundProcess m_bus;
    BackgroundProcess m_keyring;
};

TEST_F(KeychainSecretServiceTest, AnAnsweringSecretServiceKeepsTheSecrets) {
    ASSERT_TRUE(Keychain::set("Folivan WebDAV", "1", "secret pass"));
    // secret-tool finds the item by its attributes alone, which ties the stored item to the names
    // "service" and "account".
    EXPECT_EQ(runProgram({ "secret-tool", "lookup", "service", "Folivan WebDAV", "account", "1" }).out,
              "secret pass");
    EXPECT_EQ(Keychain::get("Folivan WebDAV", "1"), "secret pass");
    EXPECT_FALSE(platform::fileExists(Keychain::filePath()));
    EXPECT_TRUE(Keychain::set("Folivan WebDAV", "2", "two"));
    EXPECT_TRUE(Keychain::remove("Folivan WebDAV", "1"));
    EXPECT_EQ(Keychain::get("Folivan WebDAV", "1"), std::nullopt);
    EXPECT_TRUE(Keychain::removeAll("Folivan WebDAV"));
    // secret-tool prints nothing when no item matches, so empty output shows that removeAll
    // reached the service.
    EXPECT_EQ(runProgram({ "secret-tool", "lookup", "service", "Folivan WebDAV", "account", "2" }).out, "");
    // The configuration still chooses the file.
    configureKeychain("file");
    // The service is still running, so only the configuration can send this secret to the file,
    // and the change takes effect within the same process.
    EXPECT_TRUE(Keychain::set("Folivan WebDAV", "3", "in the file"));
    EXPECT_TRUE(platform::fileExists(Keychain::filePath()));
    EXPECT_EQ(runProgram({ "secret-tool", "lookup", "service", "Folivan WebDAV", "account", "3" }).out, "");
}

}  // namespace
}  // namespace folivan::testing
