#pragma once
// The small panel that asks, after each shot, what comes next: a plain controller that the camera screen
// holds, adds as its child and positions, with the form of choices inside it. One dialog per showing.
// Main thread; owned by the camera screen.

#include <memory>

#include "capture/PostScanDialogTable.h"
#include "platform/ui/ViewController.h"

namespace folivan {

class PostScanDialog : public platform::ViewController {
public:
    static std::shared_ptr<PostScanDialog> init();
    ~PostScanDialog() override;

    // The host takes the dialog as its child and its view as a subview; then the form places it.
    void showFromBottom(platform::ViewController& host);
    void showInView(platform::ViewController& host);
    void dismiss(bool animated) { m_dialog->dismiss(animated); }
    void dismissFade(bool animated) { m_dialog->dismissFade(animated); }

    std::shared_ptr<PostScanDialogProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PostScanDialogProtocol> delegate);
    const std::shared_ptr<PostScanDialogTable>& dialog() const { return m_dialog; }

private:
    void join(platform::ViewController& host);

    std::shared_ptr<PostScanDialogTable> m_dialog;
    std::weak_ptr<PostScanDialogProtocol> m_delegate;
};

}  // namespace folivan
