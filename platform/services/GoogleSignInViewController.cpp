/*
 * Ties a browser sign-in to the time its waiting screen is shown. The first appearance starts it,
 * and its end or the screen's disappearance leads to finished, which pops the screen and passes
 * the outcome on. The held completion also marks a sign-in as still open: whoever ends it first
 * takes the completion, and later endings find none.
 */
#include "platform/services/GoogleSignInViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace platform {

GoogleSignInViewController::GoogleSignInViewController(std::string clientId, std::string clientSecret,
                                                       std::string keychainItem,
                                                       GoogleSignIn::Completion completion)
    : m_signIn(std::move(keychainItem), std::move(clientId), std::move(clientSecret)),
      m_completion(std::move(completion)) {}

void GoogleSignInViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(Color::black());
    Rect bounds = root->bounds();
    // Placed from the middle of the screen: at a height of 480 the label covers 180 to 224 and the
    // button starts at 240, a gap of 16.
    auto label = std::make_shared<Label>(Rect(20, bounds.size.height / 2 - 60, bounds.size.width - 40, 44));
    label->setText(localized("Continue in your browser"));
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    label->setAutoresizingMask(View::FlexibleWidth | View::FlexibleTopMargin | View::FlexibleBottomMargin);
    root->addSubview(label);
    auto cancelButton = Button::make(Button::Type::RoundedRect,
                                     Rect(bounds.size.width / 2 - 70, bounds.size.height / 2, 140, 44));
    cancelButton->setTitle(localized("Cancel"), Normal);
    cancelButton->setAccessibilityLabel(localized("Cancel"));
    // All four margins stretch, so the button keeps its size and stays centred when the screen is
    // resized.
    cancelButton->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin |
                                      View::FlexibleTopMargin | View::FlexibleBottomMargin);
    cancelButton->addTarget(
        this, [this](Control&, const Event*) { cancel(); }, TouchUpInside);
    root->addSubview(cancelButton);
    setTitle("Google Drive");
}

// Started once the screen is on its stack, so a sign-in that ends at once can take it off again.
void GoogleSignInViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // A screen can appear again, for example after one above it is removed; that must not start a
    // second sign-in.
    if (m_started) return;
    m_started = true;
    m_signIn.start([this](std::shared_ptr<GoogleAuthorizer> authorizer, const std::string& error) {
        finished(std::move(authorizer), error);
    });
}

// The screen is not popped here; that is left to finished, when the sign-in reports its end.
void GoogleSignInViewController::cancel() { m_signIn.cancel(); }

void GoogleSignInViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // No completion means that finished has already run, as when its own pop brought about this
    // call.
    if (!m_completion) return;
    m_signIn.cancel();
    // If the cancel above reported its end at once, the completion is already taken and this call
    // passes nothing on.
    finished(nullptr, "cancelled");
}

void GoogleSignInViewController::finished(std::shared_ptr<GoogleAuthorizer> authorizer, const std::string& error) {
    // Taken first: popping the screen below must not end the sign-in a second time.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    // Pops only while this screen is on top, or another screen would be removed in its place.
    if (auto navigation = navigationController(); navigation && navigation->topViewController().get() == this)
        navigation->popViewController(true);
    if (completion) completion(std::move(authorizer), error);
}

}  // namespace platform
