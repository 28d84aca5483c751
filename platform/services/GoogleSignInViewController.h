#pragma once
// The Google Drive sign-in screen: while the browser shows Google's sign-in, it says "Continue in your
// browser" and offers "Cancel". It starts the sign-in when it first appears, takes itself off its
// navigation stack when the sign-in ends, and hands the outcome to its completion (the authorizer, or an
// error text such as "cancelled"). Main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/services/GoogleSignIn.h"
#include "platform/ui/ViewController.h"

namespace platform {

class GoogleSignInViewController : public ViewController {
public:
    // Signs in for the Drive scope and keeps the grant in keychainItem.
    GoogleSignInViewController(std::string clientId, std::string clientSecret, std::string keychainItem,
                               GoogleSignIn::Completion completion);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Leaving the screen (its back button) ends the sign-in as cancelled.
    void viewWillDisappear(bool animated) override;
    void cancel();

private:
    void finished(std::shared_ptr<GoogleAuthorizer> authorizer, const std::string& error);

    GoogleSignIn m_signIn;
    GoogleSignIn::Completion m_completion;
    bool m_started{ false };
};

}  // namespace platform
