#pragma once
// The settings screen's Google Drive client: one Drive service for the process, authorised from the
// keychain item the uploader and pickers read, with the client id and secret from the configuration.
// Main thread.

#include <memory>

#include "library/SettingsNeighbours.h"
#include "platform/services/DriveService.h"

namespace folivan {

class GoogleDriveAccount : public DriveSignIn {
public:
    std::shared_ptr<void> service() override { return m_service; }
    bool restoreAuthorisation() override;
    bool hasAuthoriser() override { return m_service->authorizer() != nullptr; }
    bool removeAuthorisation() override;
    std::shared_ptr<platform::ViewController> signInScreen(
        std::function<void(const std::optional<std::string>& error)> done) override;

private:
    std::shared_ptr<platform::DriveService> m_service{ std::make_shared<platform::DriveService>() };
};

}  // namespace folivan
