/*
 * Keeps secrets by service and account in one of two places: the desktop's Secret Service through
 * libsecret, or a private property list file. Each operation first asks useSecretService which to
 * use. The file path then takes the process lock, reads the whole file, and for a change edits the
 * dictionary and writes it back. Nothing is copied between the two places, so a secret stored in
 * one is not found while the other is in use.
 */
#include "platform/services/Keychain.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

// Built once, on first use. The attribute list ends at the first entry without a name, which the
// zeroed struct provides. With these flags libsecret matches the schema name too, so renaming it
// would hide secrets stored earlier.
const SecretSchema* schema() {
    static const SecretSchema kSchema = [] {
        SecretSchema made{};
        made.name = "org.folivan.Keychain";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        made.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return made;
    }();
    return &kSchema;
}

// The environment's address comes first, then the usual socket: a runtime folder of /run/user/1000
// gives "unix:path=/run/user/1000/bus" if that socket exists. An empty result means no session
// bus.
std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string socket = std::string(runtime) + "/bus";
        if (::access(socket.c_str(), F_OK) == 0) return "unix:path=" + socket;
    }
    return {};
}

// Whether a Secret Service owns its name on this bus now. Asked with a short time-out, so a bus that
// hangs costs half a second once rather than the library's 25 seconds on every call.
bool secretServiceAnswers(const std::string& address) {
    GError* error = nullptr;
    // A connection of its own rather than the shared one, so closing it below does not disturb
    // other users of the bus.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // This asks the bus itself and does not start the service, so one that is installed but not
    // running counts as absent. The 500 is in milliseconds.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500,
        nullptr, &error);
    bool owned = false;
    if (reply) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        owned = has;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned;
}

// The answer is kept per bus address, so a process asks its bus once.
bool useSecretService() {
    // Read on each call and ahead of the kept answer, so a forced choice takes effect at once.
    // Values other than these two leave the choice to the bus.
    const std::string forced = Configuration::string("keychain");
    if (forced == "file") return false;
    if (forced == "secret-service") return true;
    static std::mutex lock;
    static std::optional<std::pair<std::string, bool>> asked;
    // Held while the bus is asked, so threads that arrive together wait for one answer instead of
    // each asking.
    std::lock_guard guard(lock);
    const std::string address = sessionBusAddress();
    if (!asked || asked->first != address) {
        // A "no" is kept as well, and an empty address gives "no" without asking.
        asked = std::pair{ address, !address.empty() && secretServiceAnswers(address) };
    }
    return asked->second;
}

// Takes over the error and frees it, so callers must not use it afterwards. No error means
// success.
bool reportSecretError(GError* error, const char* action) {
    if (!error) return true;
    Console::write(std::string("Keychain: the Secret Service could not ") + action + ": " + error->message);
    g_error_free(error);
    return false;
}

// The file keychain: { service: { account: secret } }. One lock for the process; the file is replaced
// whole, so a reader elsewhere sees the old or the new content.
std::mutex& fileLock() {
    static std::mutex lock;
    return lock;
}

// The folder of the file keychain, made private; false (with a console line) when something else stands
// in its place.
bool privateFolder(const std::string& folder) {
    // An existing entry is accepted for now; the check below decides whether it is a folder.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat found {};
    // lstat does not follow links, so a symbolic link to a folder is refused too.
    if (::lstat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode)) {
        Console::write("Keychain: " + folder + " is not a folder; the keychain is not used");
        return false;
    }
    // A folder that was already there may have wider rights than mkdir would have given it.
    return ::chmod(folder.c_str(), 0700) == 0;
}

// Moves a keychain file that does not parse aside, so the next save does not replace the secrets it may
// still hold; answers whether it could.
bool keepAside(const std::string& path) {
    auto copy = keepDamagedAside(path);
    if (!copy) {
        Console::write("Keychain: " + path +
                       " is damaged and could not be kept aside; the keychain is not used");
        return false;
    }
    Console::write("Keychain: " + path + " is damaged; it was kept as " + *copy +
                   " and the keychain starts empty");
    return true;
}

// The stored secrets; nothing when the file must not be used: a symbolic link or another kind of file in
// its place, a file that others may read, or a damaged file that could not be kept aside.
std::optional<Dictionary> readFile() {
    const std::string path = Keychain::filePath();
    const std::string folder = Sandbox::libraryPath() + "/Keychain";
    struct stat found {};
    // A missing folder is not refused here; opening the file then fails with ENOENT and gives an
    // empty keychain.
    if (::lstat(folder.c_str(), &found) == 0 && !S_ISDIR(found.st_mode)) {
        Console::write("Keychain: " + folder + " is not a folder; the keychain is not used");
        return std::nullopt;
    }
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, O_NONBLOCK keeps a named pipe from
    // blocking the open, and O_CLOEXEC keeps the descriptor out of programs the process starts.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // No file yet is an empty keychain and not a failure, or the first secret could not be
        // stored.
        if (errno == ENOENT) return Dictionary{};
        Console::write("Keychain: " + path + (errno == ELOOP ? " is a symbolic link" : " cannot be read") +
                       "; it is not used");
        return std::nullopt;
    }
    std::optional<std::string> refusal;
    // Checked on the open descriptor, so the file examined is the file read even if the path is
    // replaced meanwhile. The mask 077 covers group and others: mode 0600 leaves 0 and passes,
    // 0640 leaves 040 and is refused.
    if (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode))
        refusal = " is not a plain file";
    else if (found.st_mode & 077)
        refusal = " can be read or written by others";
    else if (found.st_uid != ::geteuid())
        refusal = " belongs to another user";
    Data bytes;
    if (!refusal) {
        char buffer[8192];
        // A read may return less than the buffer holds, so it repeats until 0 marks the end. An
        // interrupted read is tried again; another error discards what was read, so a partial file
        // is not taken for a damaged one.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                refusal = " cannot be read";
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    }
    ::close(fd);
    if (refusal) {
        Console::write("Keychain: " + path + *refusal + "; it is not used");
        return std::nullopt;
    }
    auto value = PropertyList::fromData(bytes, path);
    // Data that parses but has no dictionary at its root is handled as damaged too.
    if (value && value->isDictionary()) return *value->dictionary();
    if (!keepAside(path)) return std::nullopt;
    return Dictionary{};
}

bool writeFile(const Dictionary& items) {
    const std::string folder = Sandbox::libraryPath() + "/Keychain";
    if (!privateFolder(folder)) return false;
    Data bytes = PropertyList::toData(Value(items), PropertyList::Format::Binary);
    // Empty data is not written, since it would replace the stored secrets with nothing. The mode
    // must stay 0600, because readFile refuses a file with rights for group or others.
    return !bytes.empty() && writeFileAtomically(Keychain::filePath(), bytes, 0600);
}

}  // namespace

std::string Keychain::filePath() { return Sandbox::libraryPath() + "/Keychain/keychain.plist"; }

bool Keychain::set(const std::string& service, const std::string& account, const std::string& secret) {
    if (useSecretService()) {
        GError* error = nullptr;
        std::string label = service + " " + account;
        // The label is for people to read; lookups go by the two attributes. The attribute list
        // must end with a null pointer.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                                   nullptr);
        return reportSecretError(error, "store a secret");
    }
    // Held from the read to the write, or two threads could each write back a copy that lacks the
    // other's change.
    std::lock_guard guard(fileLock());
    auto stored = readFile();
    // Stops before writing, so a file that readFile refused is not replaced.
    if (!stored) return false;
    Dictionary& items = *stored;
    // Adds an empty entry for a new service. Storing "s" for service "a" and account "b" in an
    // empty keychain gives { a: { b: s } }, and further accounts join the same inner dictionary.
    Value& accounts = items[service];
    Dictionary entries = accounts.isDictionary() ? *accounts.dictionary() : Dictionary{};
    entries[account] = secret;
    accounts = Value(std::move(entries));
    return writeFile(items);
}

std::optional<std::string> Keychain::get(const std::string& service, const std::string& account) {
    if (useSecretService()) {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                   "account", account.c_str(), nullptr);
        // An error is written to the console, but the caller gets the same empty result as for a
        // secret that does not exist.
        reportSecretError(error, "look up a secret");
        if (!found) return std::nullopt;
        // Copied first, because secret_password_free wipes the memory before it releases it.
        std::string secret(found);
        secret_password_free(found);
        return secret;
    }
    std::lock_guard guard(fileLock());
    auto stored = readFile();
    if (!stored) return std::nullopt;
    // Const, so looking up an unknown service or account cannot add an entry. A value that is not
    // a string counts as not found.
    const Value items(std::move(*stored));
    const Value& secret = items[service][account];
    if (!secret.isString()) return std::nullopt;
    return *secret.string();
}

bool Keychain::remove(const std::string& service, const std::string& account) {
    if (useSecretService()) {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                   account.c_str(), nullptr);
        // Judged by the error alone: a secret that was not there counts as removed, as it does
        // with the file below.
        return reportSecretError(error, "remove a secret");
    }
    std::lock_guard guard(fileLock());
    auto stored = readFile();
    if (!stored) return false;
    Dictionary& items = *stored;
    auto accounts = items.find(service);
    // Nothing is stored for this service, so the wish is already met and the file is not
    // rewritten.
    if (accounts == items.end() || !accounts->second.isDictionary()) return true;
    Dictionary entries = *accounts->second.dictionary();
    if (entries.erase(account) == 0) return true;
    // The last account takes its service entry with it, so no empty dictionaries gather in the
    // file.
    if (entries.empty()) {
        items.erase(accounts);
    } else {
        accounts->second = Value(std::move(entries));
    }
    return writeFile(items);
}

bool Keychain::removeAll(const std::string& service) {
    if (useSecretService()) {
        GError* error = nullptr;
        // With the account left out, the search matches the secrets of every account of the
        // service.
        secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), nullptr);
        return reportSecretError(error, "remove secrets");
    }
    std::lock_guard guard(fileLock());
    auto stored = readFile();
    if (!stored) return false;
    // erase returns how many entries it removed; 0 means there is nothing to write.
    if (stored->erase(service) == 0) return true;
    Dictionary& items = *stored;
    return writeFile(items);
}

}  // namespace platform
