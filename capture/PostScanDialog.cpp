/*
 * Wraps the form of choices in a controller that a host can adopt; both ways of showing it go
 * through join, because the form places itself by the bounds of the dialog's superview. The form
 * points back at the dialog with a raw pointer, set in init and cleared in the destructor, since a
 * running animation can keep the form alive longer than the dialog.
 */
#include "capture/PostScanDialog.h"

namespace folivan {

std::shared_ptr<PostScanDialog> PostScanDialog::init() {
    auto dialog = std::make_shared<PostScanDialog>();
    dialog->m_dialog = std::make_shared<PostScanDialogTable>();
    dialog->m_dialog->setDialog(dialog.get());
    return dialog;
}

PostScanDialog::~PostScanDialog() {
    m_dialog->setDialog(nullptr);
    if (isViewLoaded() && view()->superview()) view()->removeFromSuperview();
    if (parentViewController()) removeFromParentViewController();
}

void PostScanDialog::join(platform::ViewController& host) {
    host.addChildViewController(std::static_pointer_cast<ViewController>(shared_from_this()));
    // Sized before the form joins it, so the form's own view keeps its 300 x 250.
    view()->setFrame({ 0, 0, 300, 250 });
    host.view()->addSubview(view());
}

void PostScanDialog::showFromBottom(platform::ViewController& host) {
    join(host);
    m_dialog->showFromBottom(*this);
}

void PostScanDialog::showInView(platform::ViewController& host) {
    join(host);
    m_dialog->showInView(*this);
}

void PostScanDialog::setDelegate(std::weak_ptr<PostScanDialogProtocol> delegate) {
    m_dialog->setDelegate(delegate);
    m_delegate = std::move(delegate);
}

}  // namespace folivan
