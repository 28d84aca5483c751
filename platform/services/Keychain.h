#pragma once
// The keychain: secrets kept by service and account. They go to the desktop's Secret Service (libsecret)
// when one answers on the session bus, otherwise to a property list only the user can read, in the
// private folder Library/Keychain/ of the sandbox (never Documents/). The configuration value "keychain"
// ("file" or "secret-service") forces one. Secrets are never logged. Safe from any thread; calls block.

#include <optional>
#include <string>

namespace platform {

class Keychain {
public:
    // Replaces any secret of that service and account; answers whether it was kept.
    static bool set(const std::string& service, const std::string& account, const std::string& secret);
    static std::optional<std::string> get(const std::string& service, const std::string& account);
    // Answers false only when a stored secret could not be removed.
    static bool remove(const std::string& service, const std::string& account);
    static bool removeAll(const std::string& service);

    // The property list of the file keychain.
    static std::string filePath();
};

}  // namespace platform
