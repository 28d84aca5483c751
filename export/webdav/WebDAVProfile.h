#pragma once
// One stored WebDAV account: server URL, a folder below it, user name, password and a label. Accounts are
// kept in "webdav.plist" in the documents folder, keyed by a small integer, each password in the keychain
// (service "Folivan WebDAV", account the key), never in the file. Profiles read back are snapshots owned
// by the reader; the store is used from the main thread and the upload queue, and the file is only ever
// replaced whole.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/webdav/SyncProfile.h"
#include "platform/foundation/Value.h"

namespace folivan {

class WebDAVProfile : public SyncProfile, public std::enable_shared_from_this<WebDAVProfile> {
public:
    static constexpr const char* keychainService = "Folivan WebDAV";

    static std::shared_ptr<WebDAVProfile> init() { return std::make_shared<WebDAVProfile>(); }

    std::shared_ptr<SyncSession> getSession() override;
    // Stores the entry under pk (the lowest free key from 1 when not stored yet) and the password in the
    // keychain. Writes nothing when the file exists but is not a dictionary.
    void save() override;
    void remove() override;
    int pk() const override { return m_pk; }
    std::string type() const override { return {}; }
    const std::optional<std::string>& uiName() const override { return m_uiName; }
    void setUiName(std::optional<std::string> name) override { m_uiName = std::move(name); }

    // "WebDAVProfile (id=%d, description=%@)"; never the password.
    std::string description() const;
    // Case-insensitive order of the labels; profiles without a label are equal.
    int compare(const WebDAVProfile& other) const;

    const std::optional<std::string>& url() const { return m_url; }
    void setUrl(std::optional<std::string> url) { m_url = std::move(url); }
    const std::optional<std::string>& path() const { return m_path; }
    void setPath(std::optional<std::string> path) { m_path = std::move(path); }
    const std::optional<std::string>& login() const { return m_login; }
    void setLogin(std::optional<std::string> login) { m_login = std::move(login); }
    const std::optional<std::string>& password() const { return m_password; }
    void setPassword(std::optional<std::string> password) { m_password = std::move(password); }

    static std::string settingsFilePath();
    // The stored dictionary (empty when there is no file); nothing when the file is not a dictionary.
    static std::optional<platform::Dictionary> getProfileDictionary();
    static bool saveProfileDictionary(const platform::Dictionary& profiles);
    static void removeAllProfiles();
    // Every stored profile, sorted with compare(). A clear-text password left in the file by an earlier
    // version moves to the keychain here, and leaves the file once the keychain holds it.
    static std::vector<std::shared_ptr<WebDAVProfile>> sortedProfileList();
    // The account the system works with: the last of the sorted list, or nullptr.
    static std::shared_ptr<WebDAVProfile> storedProfile();

private:
    int m_pk{ -1 };
    std::optional<std::string> m_uiName;
    std::optional<std::string> m_url;
    std::optional<std::string> m_path;
    std::optional<std::string> m_login;
    std::optional<std::string> m_password;
};

}  // namespace folivan
