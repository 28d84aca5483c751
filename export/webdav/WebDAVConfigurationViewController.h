#pragma once
// The WebDAV account form: address, user name and password, a button that stores the account and has the
// server check it, and one that removes it. The check's outcome switches WebDAV uploads on or off and shows
// under the store button: "Checking..." while the server is asked on a worker, then the outcome, a
// failure with its reason. The settings screen pushes it. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "export/webdav/SyncResult.h"
#include "ui/forms/TableController.h"
#include "ui/forms/TableSection.h"
#include "ui/forms/TextFieldRow.h"

namespace folivan {

class WebDAVConfigurationViewController : public TableController {
public:
    static std::shared_ptr<WebDAVConfigurationViewController> init() {
        return std::make_shared<WebDAVConfigurationViewController>();
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void buildTableContents() override;
    // Dragging the form closes the keyboard.
    void scrollViewWillBeginDragging(platform::ScrollView&) override;

    void actionInitiateLogin(TableRow& row);
    void actionRemoveAccountCredentials(TableRow& row);
    // Turns what the user typed into an address with a scheme and without spaces.
    void urlChanged(TableRow& row);
    static std::string normalisedURL(const std::string& typed);

    const std::shared_ptr<TextFieldRow>& ipAddress() const { return m_ipAddress; }
    const std::shared_ptr<TextFieldRow>& username() const { return m_username; }
    const std::shared_ptr<TextFieldRow>& password() const { return m_password; }
    const std::shared_ptr<TableSection>& loginButtonSection() const { return m_loginButtonSection; }
    const std::optional<std::string>& footerTextForVerification() const {
        return m_footerTextForVerification;
    }
    // Whether the server is being asked about the account.
    bool isChecking() const { return m_checking; }

private:
    void finishVerification(const SyncResult& result);
    void showVerification(const std::string& text);

    std::shared_ptr<TextFieldRow> m_ipAddress;
    std::shared_ptr<TextFieldRow> m_username;
    std::shared_ptr<TextFieldRow> m_password;
    std::shared_ptr<TableSection> m_loginButtonSection;
    std::optional<std::string> m_footerTextForVerification;
    unsigned m_checks{ 0 };
    bool m_checking{ false };
};

}  // namespace folivan
