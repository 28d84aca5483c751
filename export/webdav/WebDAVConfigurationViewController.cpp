/*
 * Fills the account form from the stored profile and replaces that profile when the store button
 * is tapped. The new account is saved first and checked afterwards on a worker, so it stays stored
 * even when the server refuses it; only the WebDAV setting follows the outcome. The worker never
 * touches the form: it posts its result to the main queue, where it counts only if no later store
 * or remove has raised m_checks. The footer text lives in a member, because building the table
 * makes new rows and sections each time.
 */
#include "export/webdav/WebDAVConfigurationViewController.h"

#include <ne_uri.h>

#include <cstdlib>

#include "core/Log.h"
#include "core/Settings.h"
#include "export/webdav/WebDAVProfile.h"
#include "export/webdav/WebDAVSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"
#include "ui/forms/HeaderWithLabel.h"
#include "ui/forms/NavigationCell.h"

namespace folivan {
namespace {

// ne_path_unescape returns null for a malformed escape such as "%zz"; the text is then used as it
// was typed. Its result is malloc'ed, hence the free.
std::string unescaped(const char* text) {
    char* plain = ne_path_unescape(text);
    std::string result = plain ? plain : text;
    std::free(plain);
    return result;
}

// The address without a user name and password written into it; those fill the rows left empty, so that
// no password is ever kept in the stored address.
std::string withoutUserInfo(const std::string& url, std::string& login, std::string& password) {
    // Zeroed first and freed on each way out, since a parse that fails may already have filled
    // some fields.
    ne_uri uri{};
    if (ne_uri_parse(url.c_str(), &uri) != 0 || !uri.userinfo) {
        ne_uri_free(&uri);
        return url;
    }
    const std::string info = uri.userinfo;
    const size_t colon = info.find(':');
    if (login.empty()) login = unescaped(info.substr(0, colon).c_str());
    if (password.empty() && colon != std::string::npos) password = unescaped(info.substr(colon + 1).c_str());
    // Clearing the field keeps it out of the address put together next, and the null stops
    // ne_uri_free from freeing it a second time.
    std::free(uri.userinfo);
    uri.userinfo = nullptr;
    char* text = ne_uri_unparse(&uri);
    std::string clean = text ? text : url;
    std::free(text);
    ne_uri_free(&uri);
    return clean;
}

}  // namespace

void WebDAVConfigurationViewController::viewDidLoad() {
    setTitle(platform::localized("WebDAV"));
    TableController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
}

// More than a log line: reading the list also moves passwords still in the settings file to the
// keychain. The descriptions written hold only number and display name.
void WebDAVConfigurationViewController::viewWillAppear(bool animated) {
    std::string list;
    for (const auto& profile : WebDAVProfile::sortedProfileList()) {
        list += (list.empty() ? "" : ", ") + profile->description();
    }
    platform::Console::write(platform::format("Profiles: %@", "(" + list + ")"));
    TableController::viewWillAppear(animated);
}

void WebDAVConfigurationViewController::scrollViewWillBeginDragging(platform::ScrollView&) {
    // The rows are null until the table has been built.
    for (const auto& row : { m_ipAddress, m_username, m_password })
        if (row) row->resignFirstResponder();
}

void WebDAVConfigurationViewController::buildTableContents() {
    auto account = WebDAVProfile::storedProfile();
    auto self = std::static_pointer_cast<WebDAVConfigurationViewController>(shared_from_this());

    m_ipAddress = TextFieldRow::rowWithLabel(platform::localized("IP Address"));
    m_ipAddress->whenChangedCallTarget(self, &WebDAVConfigurationViewController::urlChanged);
    m_username = TextFieldRow::rowWithLabel(platform::localized("Username"));
    m_username->setAutoCapitalization(platform::AutocapitalizationType::None);
    m_password = TextFieldRow::rowWithLabel(platform::localized("Password"));
    m_password->setAutoCapitalization(platform::AutocapitalizationType::None);
    m_password->setSecure(true);
    // A stored value becomes the row's text; a missing one leaves only a hint, so the example
    // address is not taken for an entry.
    auto fill = [](TextFieldRow& row, const std::optional<std::string>& value, const char* placeholder) {
        if (value) {
            row.setValue(*value);
        } else {
            row.setPlaceHolderText(platform::localized(placeholder));
        }
    };
    fill(*m_ipAddress, account ? account->url() : std::nullopt, "http://address:port/path");
    fill(*m_username, account ? account->login() : std::nullopt, "username");
    fill(*m_password, account ? account->password() : std::nullopt, "password");
    auto fields = TableSection::sectionWithRows({ m_ipAddress, m_username, m_password });
    fields->setHeader(TableHeader::headerWithTitle(platform::localized("WebDAV Configuration")));

    auto store =
        NavigationCell::cellWithImage(std::nullopt, platform::localized("Store account credentials"), 0);
    store->whenChangedCallTarget(self, &WebDAVConfigurationViewController::actionInitiateLogin);
    m_loginButtonSection = TableSection::sectionWithRows({ store });
    // Takes the kept text, so a rebuilt table shows the same footer as before.
    m_loginButtonSection->setFooter(HeaderWithLabel::headerWithTitle(m_footerTextForVerification));

    auto remove =
        NavigationCell::cellWithImage(std::nullopt, platform::localized("Remove account credentials"), 0);
    remove->whenChangedCallTarget(self, &WebDAVConfigurationViewController::actionRemoveAccountCredentials);
    setTableSections({ fields, m_loginButtonSection, TableSection::sectionWithRows({ remove }) });
    setPaths();
    if (table()) table()->reloadData();
}

void WebDAVConfigurationViewController::actionInitiateLogin(TableRow&) {
    // Clearing the old accounts first leaves storedProfile, which picks the last by name, just the
    // one saved below.
    WebDAVProfile::removeAllProfiles();
    PresetManager::instance().removeAutomaticPresetTargetsOfType(UploadTypeWebDAV);
    KES_LOG("Go login");
    std::string login = m_username->value(), password = m_password->value();
    // login and password are passed by reference and change only if their row was empty and the
    // address carried them.
    const std::string url = withoutUserInfo(m_ipAddress->value(), login, password);
    // The address differs only when a user name or password was taken out of it; the rows then
    // show what is really stored.
    if (url != m_ipAddress->value()) {
        m_ipAddress->setValue(url);
        m_username->setValue(login);
        m_password->setValue(password);
    }
    auto profile = WebDAVProfile::init();
    profile->setUrl(url);
    profile->setLogin(login);
    profile->setPassword(password);
    profile->save();
    // Until the server has answered, the account is not a working one.
    Settings::setIsWebDAVEnabled(false);
    showVerification(platform::localized("Checking the account with the WebDAV server..."));
    // Each check remembers its own number. If the button is tapped twice, the checks carry 1 and
    // 2, m_checks is 2, and the answer to 1 is dropped whenever it arrives.
    const unsigned check = ++m_checks;
    m_checking = true;
    // Weak, so that a slow server does not keep a closed form alive.
    std::weak_ptr<WebDAVConfigurationViewController> weakSelf =
        std::static_pointer_cast<WebDAVConfigurationViewController>(shared_from_this());
    // The server's time is real time: a virtual clock may not jump past the check.
    auto hold = std::make_shared<platform::RunLoop::IoHold>();
    platform::DispatchQueue::global().async([weakSelf, check, profile, hold]() mutable {
        SyncResult result;
        // SyncResult starts out as a success, so without this an address that yields no session
        // would count as verified.
        result.success = false;
        if (auto session = WebDAVSession::initWithProfile(profile)) {
            result = session->checkConnection();
        } else {
            result.message = platform::localized("The address has no server name");
        }
        // Back to the main queue, because the rows, m_checks and m_checking are used there without
        // a lock.
        platform::DispatchQueue::main().async([weakSelf, check, result] {
            auto self = weakSelf.lock();
            if (self && self->m_checks == check) self->finishVerification(result);
        });
        // Let go only after the outcome is queued, so the virtual clock cannot jump between the
        // server's answer and its delivery.
        hold.reset();
    });
}

// Runs on the main thread, for the newest check only. A failure without a message still gets a
// general text, so the footer is never left without a reason.
void WebDAVConfigurationViewController::finishVerification(const SyncResult& result) {
    m_checking = false;
    if (result.success) {
        showVerification(platform::localized("Account credentials verified by WebDAV server."));
    } else {
        platform::Console::write(platform::format("result: %@", result.description()));
        platform::Console::write(platform::format("message: %@", result.message));
        showVerification(platform::format(platform::localized("WebDAV: %@"),
                                          result.message.empty()
                                              ? platform::localized("The server did not accept the account")
                                              : result.message));
    }
    Settings::setIsWebDAVEnabled(result.success);
}

// Needs the store section, so the table must have been built before.
void WebDAVConfigurationViewController::showVerification(const std::string& text) {
    m_footerTextForVerification = text;
    m_loginButtonSection->setFooter(HeaderWithLabel::headerWithTitle(m_footerTextForVerification));
    if (table()) table()->reloadData();
}

void WebDAVConfigurationViewController::actionRemoveAccountCredentials(TableRow&) {
    // A check still under way is for the account that goes now.
    ++m_checks;
    // Cleared here because the outdated answer is dropped before finishVerification, which would
    // otherwise clear it.
    m_checking = false;
    WebDAVProfile::removeAllProfiles();
    // Comes after the profiles are removed: the rows are filled from storedProfile, and the old
    // account would reappear in them if it were still there.
    buildTableContents();
    Settings::setIsWebDAVEnabled(false);
}

std::string WebDAVConfigurationViewController::normalisedURL(const std::string& typed) {
    if (typed.empty()) return typed;
    std::string url;
    for (char c : typed) url += c == ' ' ? std::string("%20") : std::string(1, c);
    if (url.find("://") == std::string::npos) {
        if (url.find("//") != std::string::npos) {
            url = "http:" + url;
        } else if (url.front() == '/') {
            url = "http:/" + url;
        } else {
            url = "http://" + url;
        }
    }
    return url;
}

void WebDAVConfigurationViewController::urlChanged(TableRow&) {
    const std::string typed = m_ipAddress->value();
    const std::string url = normalisedURL(typed);
    // Written back only when something changed, so text already in form is not replaced under the
    // user's cursor.
    if (url != typed) m_ipAddress->setValue(url);
}

}  // namespace folivan
