#pragma once
// Google's sign-in for the Drive scope: the browser through the Launcher, the hand-back on any loopback
// port, the code exchanged for a grant that is kept in the keychain item and handed over as an
// authorizer. The completion runs once on the main thread, with the authorizer or with an error text
// (cancelled, timed out, refused). Made and used on the main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/services/GoogleAuthorizer.h"
#include "platform/services/OAuthClient.h"

namespace platform {

class GoogleSignIn {
public:
    using Completion = std::function<void(std::shared_ptr<GoogleAuthorizer>, const std::string& error)>;

    GoogleSignIn(std::string keychainItem, std::string clientId, std::string clientSecret);

    // False when the browser could not be opened; the completion has then run already.
    bool start(Completion completion);
    void cancel();

private:
    void finish(std::shared_ptr<GoogleAuthorizer> authorizer, const std::string& error);

    const std::string m_keychainItem;
    const std::string m_clientId;
    const std::string m_clientSecret;
    OAuthClient m_client;
    Completion m_completion;
    std::shared_ptr<bool> m_alive{ std::make_shared<bool>(true) };
};

}  // namespace platform
