#pragma once
// What the settings screen signs in and out through, as the application target hands it over: the
// Evernote and Google Drive clients and the start of a Dropbox link, which later folders provide. Every
// part may be empty: the row then only reflects the stored state. Main thread; completions come on it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

namespace folivan {

class EvernoteSignIn {
public:
    virtual ~EvernoteSignIn() = default;
    virtual bool isSignedIn() = 0;
    virtual void signOut() = 0;
    // done is called whatever the outcome, with the reason of a failure (empty on success).
    virtual void signIn(platform::ViewController& presenting,
                        std::function<void(const std::string& error)> done) = 0;
};

// The Google Drive client: its service object (handed to the destination chooser) and the authorisation
// kept in the keychain under "GoogleDriveKeychainItemName".
class DriveSignIn {
public:
    static constexpr const char* keychainItemName = "GoogleDriveKeychainItemName";

    virtual ~DriveSignIn() = default;
    virtual std::shared_ptr<void> service() = 0;
    // Reads the stored authorisation into the service; true when it is valid.
    virtual bool restoreAuthorisation() = 0;
    virtual bool hasAuthoriser() = 0;
    // Removes the stored authorisation and the service's one in memory; true when the keychain item went.
    virtual bool removeAuthorisation() = 0;
    // The OAuth 2 sign-in screen for the Drive scope; done gets the error, or nothing once the new
    // authorisation is the service's.
    virtual std::shared_ptr<platform::ViewController> signInScreen(
        std::function<void(const std::optional<std::string>& error)> done) = 0;
};

struct SettingsNeighbours {
    std::shared_ptr<EvernoteSignIn> evernote;
    std::shared_ptr<DriveSignIn> drive;
    // Starts the Dropbox link from the screen's navigation; the hand-back posts "DropboxLinked". failed
    // gets the reason when the link could not start or did not end in a linked account.
    std::function<void(platform::ViewController& from, std::function<void(const std::string& error)> failed)>
        linkDropbox;
    // Ends the application at its next move to the background (the iCloud rebuild needs a restart).
    std::function<void()> exitOnBackgrounding;
};

}  // namespace folivan
