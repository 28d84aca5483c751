/*
 * Connects one Drive service with the authorisation kept in the keychain: restoring, removing or
 * signing in changes both the stored item and what the service uses.
 */
#include "app/GoogleDriveAccount.h"

#include "platform/foundation/Configuration.h"
#include "platform/services/GoogleSignInViewController.h"

namespace folivan {
namespace {

std::string clientId() { return platform::Configuration::string("google_client_id"); }
std::string clientSecret() { return platform::Configuration::string("google_client_secret"); }

}  // namespace

// The result is set even when null, so a failed restore also clears an earlier authoriser.
bool GoogleDriveAccount::restoreAuthorisation() {
    auto authorizer = platform::GoogleAuthorizer::authorizerFromKeychain(keychainItemName, clientId(), clientSecret());
    m_service->setAuthorizer(authorizer);
    return authorizer != nullptr;
}

bool GoogleDriveAccount::removeAuthorisation() {
    m_service->setAuthorizer(nullptr);
    return platform::GoogleAuthorizer::removeAuthFromKeychain(keychainItemName);
}

std::shared_ptr<platform::ViewController> GoogleDriveAccount::signInScreen(
    std::function<void(const std::optional<std::string>& error)> done) {
    // Held weakly, so an open sign-in screen does not keep the service alive.
    std::weak_ptr<platform::DriveService> service = m_service;
    return std::make_shared<platform::GoogleSignInViewController>(
        clientId(), clientSecret(), keychainItemName,
        [service, done](std::shared_ptr<platform::GoogleAuthorizer> authorizer, const std::string& error) {
            // An empty error becomes "cancelled", so done receives nullopt only on success, after
            // the authoriser has been set.
            if (!authorizer) return done(error.empty() ? "cancelled" : error);
            if (auto live = service.lock()) live->setAuthorizer(std::move(authorizer));
            done(std::nullopt);
        });
}

}  // namespace folivan
