#pragma once
// The form inside the post-scan dialog: three large icon rows ("New document", "Add Page", "View
// document"), the dialog's placement and its slide and fade animations, and the report of the choice.
// Main thread; owned by its PostScanDialog.

#include <functional>
#include <memory>

#include "capture/PostScanDialogProtocol.h"
#include "ui/forms/TableController.h"

namespace folivan {

class PostScanDialog;

class PostScanDialogTable : public TableController {
public:
    PostScanDialogTable();
    ~PostScanDialogTable() override;

    void buildTableContents() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // Fades in near the top of the host, or slides up from its bottom edge.
    void showInView(PostScanDialog& dialog);
    void showFromBottom(PostScanDialog& dialog);
    // Slides out below the bottom edge, or fades out upwards; removes at once when not animated.
    void dismiss(bool animated);
    void dismissFade(bool animated);

    void newDocTouched();
    void addPageTouched();
    void viewDocTouched();

    bool markCellActive() const { return m_markCellActive; }
    void setMarkCellActive(bool active) { m_markCellActive = active; }
    std::shared_ptr<PostScanDialogProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PostScanDialogProtocol> delegate) { m_delegate = std::move(delegate); }
    void setDialog(PostScanDialog* dialog) { m_dialog = dialog; }

private:
    void join(PostScanDialog& dialog);
    void choose(int action);
    // Slides out below the host, or fades out upwards; then leaves it.
    void leave(bool animated, bool fade);
    void removeAll();
    platform::View* dialogView() const;

    std::function<void(PostScanDialog&)> m_updateFunc;
    bool m_markCellActive{ false };
    std::weak_ptr<PostScanDialogProtocol> m_delegate;
    PostScanDialog* m_dialog{ nullptr };
};

}  // namespace folivan
