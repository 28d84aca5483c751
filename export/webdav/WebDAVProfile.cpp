/*
 * Keeps accounts in a property list, one dictionary per account under its decimal number, and each
 * password in the keychain under the same number. Saving and removing read the whole list, change
 * one entry and write it all back. A list that exists but cannot be read stops both, so it is not
 * overwritten. Reading builds new profile objects, so a change to one reaches the store only
 * through save().
 */
#include "export/webdav/WebDAVProfile.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "export/webdav/WebDAVSession.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/Keychain.h"

namespace folivan {
namespace {

// A value of another type counts as unset, not as an empty string.
std::optional<std::string> stringEntry(const platform::Value& entry, const char* key) {
    const platform::Value& value = entry[key];
    if (!value.isString()) return std::nullopt;
    return *value.string();
}

// Only whole decimal keys name a profile.
std::optional<int> keyNumber(const std::string& key) {
    // Nine digits make at most 999999999, which fits an int, so stoi cannot overflow.
    if (key.empty() || key.size() > 9 || !std::all_of(key.begin(), key.end(), ::isdigit)) return std::nullopt;
    return std::stoi(key);
}

}  // namespace

std::shared_ptr<SyncSession> WebDAVProfile::getSession() {
    // shared_from_this needs a profile that a shared_ptr already owns; one on the stack would
    // throw.
    return WebDAVSession::initWithProfile(shared_from_this());
}

std::string WebDAVProfile::description() const {
    return platform::format("WebDAVProfile (id=%d, description=%@)", m_pk, m_uiName ? *m_uiName : "(null)");
}

int WebDAVProfile::compare(const WebDAVProfile& other) const {
    // Ignores case; a profile without a name compares as "" and so sorts before the named ones.
    return ::strcasecmp(m_uiName.value_or("").c_str(), other.m_uiName.value_or("").c_str());
}

std::string WebDAVProfile::settingsFilePath() { return platform::Sandbox::documentsPath() + "/webdav.plist"; }

// A missing file is an empty list, the normal state before the first save; nullopt means a file is
// there but holds no dictionary.
std::optional<platform::Dictionary> WebDAVProfile::getProfileDictionary() {
    if (!platform::fileExists(settingsFilePath())) return platform::Dictionary{};
    auto value = platform::PropertyList::read(settingsFilePath());
    if (!value || !value->isDictionary()) return std::nullopt;
    return *value->dictionary();
}

bool WebDAVProfile::saveProfileDictionary(const platform::Dictionary& profiles) {
    return platform::PropertyList::write(platform::Value(profiles), settingsFilePath(),
                                         platform::PropertyList::Format::XML);
}

void WebDAVProfile::save() {
    auto profiles = getProfileDictionary();
    if (!profiles) return;
    // -1 marks a profile not stored yet. It gets the lowest free number: with 1, 2 and 4 taken, 3.
    // The number is settled first because both the entry and the keychain item are filed under it.
    if (m_pk == -1) {
        m_pk = 1;
        while (profiles->count(std::to_string(m_pk))) ++m_pk;
    }
    // Built from nothing and put in place of the old entry, so a field that is now unset
    // disappears from the file too.
    platform::Dictionary entry;
    if (m_url) entry["url"] = *m_url;
    if (m_path) entry["path"] = *m_path;
    if (m_login) entry["login"] = *m_login;
    if (m_uiName) entry["description"] = *m_uiName;
    (*profiles)[std::to_string(m_pk)] = platform::Value(std::move(entry));
    if (m_password) {
        platform::Keychain::set(keychainService, std::to_string(m_pk), *m_password);
    } else {
        // An old password left under this number would be read back as this profile's at the next
        // listing.
        platform::Keychain::remove(keychainService, std::to_string(m_pk));
    }
    saveProfileDictionary(*profiles);
}

void WebDAVProfile::remove() {
    auto profiles = getProfileDictionary();
    if (!profiles) return;
    profiles->erase(std::to_string(m_pk));
    platform::Keychain::remove(keychainService, std::to_string(m_pk));
    saveProfileDictionary(*profiles);
}

void WebDAVProfile::removeAllProfiles() {
    // The existence check keeps a missing file from being reported as a failure. The keychain is
    // emptied even if the file could not be deleted.
    if (platform::fileExists(settingsFilePath()) && std::remove(settingsFilePath().c_str()) != 0) {
        platform::Console::write("Failed to remove webdav account file");
    }
    platform::Keychain::removeAll(keychainService);
}

std::vector<std::shared_ptr<WebDAVProfile>> WebDAVProfile::sortedProfileList() {
    std::vector<std::shared_ptr<WebDAVProfile>> list;
    auto profiles = getProfileDictionary();
    if (!profiles) return list;
    bool moved = false;
    for (auto& [key, entry] : *profiles) {
        auto number = keyNumber(key);
        // Skipped entries yield no profile but stay in the dictionary, so the rewrite below does
        // not lose them.
        if (!number || !entry.isDictionary()) continue;
        auto profile = init();
        profile->m_pk = *number;
        profile->m_url = stringEntry(entry, "url");
        profile->m_path = stringEntry(entry, "path");
        profile->m_login = stringEntry(entry, "login");
        profile->m_uiName = stringEntry(entry, "description");
        // A password still in the file wins over the keychain's and is moved there; if that fails
        // it stays in the file and is tried again at the next listing.
        if (auto legacy = stringEntry(entry, "password")) {
            profile->m_password = legacy;
            // Out of the file only once the keychain holds it, so a failing keychain loses nothing.
            if (platform::Keychain::set(keychainService, key, *legacy)) {
                entry.dictionary()->erase("password");
                moved = true;
            }
        } else {
            profile->m_password = platform::Keychain::get(keychainService, key);
        }
        list.push_back(std::move(profile));
    }
    // One write after the loop, however many passwords moved, and none when nothing changed.
    if (moved) saveProfileDictionary(*profiles);
    // Stable, so profiles whose names differ only in case keep the dictionary's order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    return list;
}

std::shared_ptr<WebDAVProfile> WebDAVProfile::storedProfile() {
    auto list = sortedProfileList();
    // The last by name is the account in use: of "Home" and "work", "work". Null when nothing is
    // stored or the file is unreadable.
    return list.empty() ? nullptr : list.back();
}

}  // namespace folivan
