#pragma once
// The support request of the library's rating prompt and of the settings screen: a prefilled plain-text
// mail to the caller's own support address, with the stored version in the subject and room for the
// user's words above the device lines; or, when no mail can be sent, the support site's request page.
// Addresses and host come from the configuration. Main thread.

#include <memory>
#include <string>

#include "platform/services/MailComposer.h"

namespace folivan {

class SupportRequest : public platform::MailComposerDelegate {
public:
    // Configuration keys of the two support mailboxes.
    static constexpr const char* libraryAddressKey = "library_support_address";
    static constexpr const char* settingsAddressKey = "settings_support_address";

    // The mail composer over from, or the request page when mail cannot be sent or no address is set.
    static void open(platform::ViewController& from, const std::string& addressKey);
    // The support site's request page; when it cannot be opened, an alert says why, naming the
    // configuration keys that the site or the mail to the address of addressKey lacks.
    static void openRequestPage(const std::string& addressKey);
    static std::string subject();
    static std::string body();

    void mailComposeControllerDidFinish(platform::MailComposer& composer, platform::MailComposeResult result,
                                        const std::optional<std::string>& error) override;

private:
    static std::shared_ptr<SupportRequest> shared();
};

}  // namespace folivan
