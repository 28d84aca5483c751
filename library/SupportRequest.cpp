#include "library/SupportRequest.h"

#include "core/Device.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/services/Launcher.h"
#include "platform/ui/AlertView.h"

namespace folivan {

std::shared_ptr<SupportRequest> SupportRequest::shared() {
    static auto delegate = std::make_shared<SupportRequest>();
    return delegate;
}

void SupportRequest::open(platform::ViewController& from, const std::string& addressKey) {
    auto address = platform::Configuration::string(addressKey);
    if (address.empty() || !platform::MailComposer::canSendMail()) {
        openRequestPage();
        return;
    }
    auto composer = std::make_shared<platform::MailComposer>();
    composer->setMailComposeDelegate(shared());
    composer->setToRecipients({ address });
    composer->setSubject(subject());
    composer->setMessageBody(body(), false);
    from.presentViewController(composer, true);
}

void SupportRequest::openRequestPage() {
    auto host = platform::Configuration::string("support_host");
    if (!host.empty() && platform::Launcher::open("https://" + host + "/anonymous_requests/new")) return;
    // Neither mail nor the support site is set up: the row would otherwise do nothing at all.
    std::make_shared<platform::AlertView>(
        platform::localized("Contact us"),
        platform::localized("Support is not set up: configuration.plist needs support_host, or mail_outbox "
                            "and mail_sender with a support address."),
        std::weak_ptr<platform::AlertViewDelegate>(), platform::localized("Ok"), std::vector<std::string>())
        ->show();
}

std::string SupportRequest::subject() {
    return "Support Ticket From Folivan (" + Settings::storedFolivanVersion().value_or("") + ")";
}

std::string SupportRequest::body() {
    Device::detectDevice();
    int major = 0, minor = 0, patch = 0;
    Device::getIosVersionMajor(&major, &minor, &patch);
    return std::string(11, '\n') + "Device information (please do not edit):\n" +
           "iOS version: " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(patch) + "\n" + Device::machine();
}

void SupportRequest::mailComposeControllerDidFinish(platform::MailComposer& composer,
                                                    platform::MailComposeResult result,
                                                    const std::optional<std::string>& error) {
    if (error) {
        KES_LOG("Error sending support email: %@", *error);
    } else if (result == platform::MailComposeResult::Sent) {
        KES_LOG("Ticket sent");
    }
    composer.dismissViewController(true);
}

}  // namespace folivan
