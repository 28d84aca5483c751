#include "library/SupportRequest.h"

#include "core/Device.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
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
        openRequestPage(addressKey);
        return;
    }
    auto composer = std::make_shared<platform::MailComposer>();
    composer->setMailComposeDelegate(shared());
    composer->setToRecipients({ address });
    composer->setSubject(subject());
    composer->setMessageBody(body(), false);
    from.presentViewController(composer, true);
}

void SupportRequest::openRequestPage(const std::string& addressKey) {
    auto host = platform::Configuration::string("support_host");
    std::string page = "https://" + host + "/anonymous_requests/new";
    if (!host.empty()) {
        platform::Launcher::openTellingFailure(page, platform::localized("Contact us"));
        return;
    }
    // The row would otherwise do nothing at all: the alert names what is missing where it is set up.
    auto mailKeys = platform::MailComposer::missingConfiguration();
    if (platform::Configuration::string(addressKey).empty()) mailKeys.push_back(addressKey);
    std::string keys;
    for (size_t i = 0; i < mailKeys.size(); ++i)
        keys += (i == 0 ? "" : i + 1 == mailKeys.size() ? " and " : ", ") + mailKeys[i];
    const std::string message =
        platform::format(platform::localized("Support is not set up: configuration.plist needs "
                                             "support_host for the support site, or %@ for mail."),
                         keys);
    std::make_shared<platform::AlertView>(platform::localized("Contact us"), message,
                                          std::weak_ptr<platform::AlertViewDelegate>(),
                                          platform::localized("Ok"), std::vector<std::string>())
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
