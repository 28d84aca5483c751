/*
 * Builds the form in code when its view loads, gives the name field the focus whenever the form is
 * about to appear, and swaps the background picture after a turn. Create closes the form first,
 * then sends the trimmed name, joined to the current path, through a client that is held only
 * weakly. Path and client therefore have to be set before the user can tap Create.
 */
#include "export/Dropbox/DropboxCreateFolderViewController.h"

#include "export/webdav/WebDAVSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "ui/forms/BackgroundImage.h"

namespace folivan {

using platform::Rect;
using platform::View;

void DropboxCreateFolderViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    auto root = view();
    const double width = root->bounds().width();

    auto caption = std::make_shared<platform::Label>(Rect(20, 40, width - 40, 30));
    caption->setText(platform::localized("New folder name"));
    caption->setBackgroundColor(platform::Color::clear());
    caption->setAutoresizingMask(View::FlexibleWidth);
    root->addSubview(caption);

    m_nameInputField = std::make_shared<platform::TextField>(Rect(20, 76, width - 40, 31));
    m_nameInputField->setAutoresizingMask(View::FlexibleWidth);
    root->addSubview(m_nameInputField);

    // The handler keeps a bare this because the form owns the button: a shared pointer there would
    // close a cycle and keep the form alive for good.
    auto button = [&](const char* title, double x, void (DropboxCreateFolderViewController::*action)()) {
        auto made = platform::Button::make(platform::Button::Type::RoundedRect, Rect(x, 124, 120, 44));
        made->setTitle(platform::localized(title), platform::Normal);
        made->setAccessibilityLabel(platform::localized(title));
        made->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin);
        made->addTarget(
            this, [this, action](platform::Control&, const platform::Event*) { (this->*action)(); },
            platform::TouchUpInside);
        root->addSubview(made);
        return made;
    };
    // Each button is 120 wide and ends 10 short of the middle: in a view 320 wide, Cancel covers
    // 30 to 150 and Create 170 to 290.
    m_cancelButton = button("Cancel", width / 2 - 130, &DropboxCreateFolderViewController::cancel);
    m_createButton = button("Create", width / 2 + 10, &DropboxCreateFolderViewController::createNewFolder);

    m_background =
        std::make_shared<platform::ImageView>(kes_background_image_for_orientation(interfaceOrientation()));
    m_background->setFrame(root->bounds());
    m_background->setContentMode(platform::ContentMode::ScaleToFill);
    m_background->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    // Index 0 puts the picture behind the controls; added last in the usual way, it would cover
    // them.
    root->insertSubview(m_background, 0);

    m_nameInputField->setBackgroundColor(platform::Color::clear());
    m_nameInputField->setTextColor(platform::Color::white());
    // Has to follow the additions above, since it recolours only what is already in the view; the
    // caption gets its white here.
    for (const auto& subview : root->subviews()) {
        if (auto label = std::dynamic_pointer_cast<platform::Label>(subview))
            label->setTextColor(platform::Color::white());
        if (auto bar = std::dynamic_pointer_cast<platform::NavigationBar>(subview))
            bar->setBarStyle(platform::BarStyle::Black);
    }
}

void DropboxCreateFolderViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    m_nameInputField->becomeFirstResponder();
}

void DropboxCreateFolderViewController::didRotateFromInterfaceOrientation(
    platform::InterfaceOrientation from) {
    ViewController::didRotateFromInterfaceOrientation(from);
    // The argument is the orientation just left, so the picture is chosen by the present one.
    m_background->setImage(kes_background_image_for_orientation(interfaceOrientation()));
}

void DropboxCreateFolderViewController::createNewFolder() {
    // Dismissing lets go of the form; it stays alive until this returns.
    auto self = shared_from_this();
    dismissViewController(true);
    const std::string& typed = m_nameInputField->text();
    const char* blanks = " \t\n\r\v\f";
    const auto first = typed.find_first_not_of(blanks);
    // Cuts blanks from both ends and keeps inner ones: for "  My docs " first is 2 and the last
    // non-blank is 8, so 7 characters remain, "My docs". Input of blanks alone gives an empty
    // name; without that test substr would throw on npos.
    const std::string name = first == std::string::npos
                                 ? std::string()
                                 : typed.substr(first, typed.find_last_not_of(blanks) - first + 1);
    // If the level that owns the client has gone, the lock fails and no request is sent.
    if (auto client = m_client.lock())
        client->createFolder(WebDAVSession::appendPathComponent(m_currentPath, name));
}

void DropboxCreateFolderViewController::cancel() { dismissViewController(true); }

}  // namespace folivan
