/*
 * Builds the rows of choices, moves the dialog's view on and off its host and reports the chosen
 * action. Each way of showing joins the dialog first, then animates, and stores itself in
 * m_updateFunc so that a rotation can replay it. Both ways of dismissing run through leave and end
 * in removeAll. m_dialog is a raw pointer that the dialog sets and clears, so it is tested before
 * use.
 */
#include "capture/PostScanDialogTable.h"

#include "capture/PostScanDialog.h"
#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "ui/forms/IconTextRow.h"
#include "ui/forms/TableSection.h"

namespace folivan {

using platform::Color;
using platform::Rect;

namespace {

constexpr double kDialogWidth = 300;
constexpr double kDialogHeight = 250;
constexpr double kSlideDuration = 0.25;

// The gap left under the dialog by showFromBottom. On a phone in portrait, with a host 480 high,
// the dialog comes to rest at 480 - 250 - 120 = 110.
double bottomMargin(platform::InterfaceOrientation orientation) {
    const bool phone = platform::DeviceProfile::current().idiom == platform::DeviceProfile::Idiom::Phone;
    if (platform::isLandscape(orientation)) return phone ? 20 : 100;
    return phone ? 120 : 140;
}

}  // namespace

PostScanDialogTable::PostScanDialogTable() { setNoBackgroundImage(true); }

PostScanDialogTable::~PostScanDialogTable() { KES_LOG("PostScanDialog release"); }

// Asks isViewLoaded first, so that a mere look at the container does not make the dialog load its
// view.
platform::View* PostScanDialogTable::dialogView() const {
    return m_dialog && m_dialog->isViewLoaded() ? m_dialog->view().get() : nullptr;
}

void PostScanDialogTable::buildTableContents() {
    if (auto* container = dialogView()) {
        // Dark enough that the white choices read over a white page as well as over the dark viewfinder.
        container->setBackgroundColor(Color::white(0.2, 0.8));
        container->layer().setCornerRadius(10);
        container->layer().setBorderColor(Color::lightGray());
        container->layer().setBorderWidth(1.5);
    }
    table()->setBackgroundColor(Color::clear());
    table()->setBackgroundView(nullptr);
    auto self = std::static_pointer_cast<PostScanDialogTable>(shared_from_this());
    auto row = [&](const char* image, const char* name, void (PostScanDialogTable::*action)()) {
        auto made = IconTextRow::rowWithIcon(platform::BundleImage::named(image), platform::localized(name));
        made->setHeight(60);
        made->whenChangedCallTarget(self, action);
        return made;
    };
    setTableSections(
        { TableSection::sectionWithRows({ row("newdoc", "New document", &PostScanDialogTable::newDocTouched),
                                          row("addpage", "Add Page", &PostScanDialogTable::addPageTouched) }),
          TableSection::sectionWithRows(
              { row("viewdoc", "View document", &PostScanDialogTable::viewDocTouched) }) });
    KES_LOG("buildTableContents done");
    setPaths();
    table()->reloadData();
}

void PostScanDialogTable::viewDidLoad() {
    TableController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    view()->setBackgroundColor(Color::clear());
    table()->setBackgroundView(nullptr);
    table()->setScrollEnabled(false);
    m_markCellActive = true;
}

void PostScanDialogTable::viewWillAppear(bool animated) {
    buildTableContents();
    TableController::viewWillAppear(animated);
}

void PostScanDialogTable::join(PostScanDialog& dialog) {
    // A replay after a rotation comes through here again; the form is then already a child and
    // must not be added or built twice.
    if (parentViewController() == &dialog) return;
    dialog.addChildViewController(shared_from_this());
    view()->setAutoresizingMask(platform::View::FlexibleNone);
    view()->setFrame({ 0, 0, kDialogWidth, kDialogHeight });
    dialog.view()->addSubview(view());
    buildTableContents();
}

void PostScanDialogTable::showInView(PostScanDialog& dialog) {
    join(dialog);
    // Captures a plain this: the function is a member of the same object and cannot outlive it,
    // while a shared pointer would make the form own itself.
    m_updateFunc = [this](PostScanDialog& again) { showInView(again); };
    platform::View* container = dialog.view().get();
    const Rect bounds = container->superview() ? container->superview()->bounds() : Rect();
    // Centres the dialog: a host 320 wide gives 160 - 150 = 10. Without a superview the bounds are
    // empty and x is -150.
    const double x = bounds.maxX() * 0.5 - kDialogWidth / 2;
    container->setFrame({ x, 10, kDialogWidth, kDialogHeight });
    container->setAlpha(0);
    view()->setAlpha(0);
    auto self = shared_from_this();
    platform::Animation::animate(kSlideDuration, [self, container, x] {
        container->setFrame({ x, 50, kDialogWidth, kDialogHeight });
        container->setAlpha(1);
        self->view()->setAlpha(1);
    });
}

void PostScanDialogTable::showFromBottom(PostScanDialog& dialog) {
    join(dialog);
    m_updateFunc = [this](PostScanDialog& again) { showFromBottom(again); };
    platform::View* container = dialog.view().get();
    platform::ViewController* host = dialog.parentViewController();
    const Rect bounds = container->superview() ? container->superview()->bounds() : Rect();
    const double x = bounds.maxX() * 0.5 - kDialogWidth / 2;
    const double margin =
        bottomMargin(host ? host->interfaceOrientation() : platform::InterfaceOrientation::Portrait);
    // Starts just below the host's bottom edge, so the slide begins out of sight.
    container->setFrame({ x, bounds.maxY(), kDialogWidth, kDialogHeight });
    auto self = shared_from_this();
    platform::Animation::animate(kSlideDuration, [self, container, x, bounds, margin] {
        container->setFrame({ x, bounds.height() - kDialogHeight - margin, kDialogWidth, kDialogHeight });
        container->setAlpha(1);
        self->view()->setAlpha(1);
    });
}

// Each step tests its own condition, so a second call finds nothing to do. The views go before the
// controllers, and the dialog leaves its parent last, because that can drop a reference the
// earlier steps still rely on.
void PostScanDialogTable::removeAll() {
    if (isViewLoaded() && view()->superview()) view()->removeFromSuperview();
    PostScanDialog* dialog = m_dialog;
    if (dialog && dialog->isViewLoaded() && dialog->view()->superview())
        dialog->view()->removeFromSuperview();
    if (parentViewController()) removeFromParentViewController();
    if (dialog && dialog->parentViewController()) dialog->removeFromParentViewController();
}

void PostScanDialogTable::dismiss(bool animated) { leave(animated, false); }

void PostScanDialogTable::dismissFade(bool animated) { leave(animated, true); }

void PostScanDialogTable::leave(bool animated, bool fade) {
    platform::View* container = dialogView();
    // Without a superview there are no bounds to slide within, so the dialog is removed at once,
    // as when not animated.
    if (!animated || !container || !container->superview()) {
        removeAll();
        return;
    }
    const Rect bounds = container->superview()->bounds();
    const double x = bounds.maxX() * 0.5 - kDialogWidth / 2;
    // The dialog may be dropped by its host before the animation ends: the removal holds both alive.
    auto self = std::static_pointer_cast<PostScanDialogTable>(shared_from_this());
    auto dialog = m_dialog->shared_from_this();
    platform::Animation::animate(
        kSlideDuration,
        [self, container, x, bounds, fade] {
            if (!fade) {
                container->setFrame({ x, bounds.maxY(), kDialogWidth, kDialogHeight });
                return;
            }
            container->setFrame({ x, 10, kDialogWidth, kDialogHeight });
            container->setAlpha(0);
            self->view()->setAlpha(0);
        },
        [self, dialog](bool) { self->removeAll(); });
}

// The frame was worked out for the old screen size, so the dialog fades out for the turn;
// didRotateFromInterfaceOrientation then shows it again at its new place.
void PostScanDialogTable::willRotateToInterfaceOrientation(platform::InterfaceOrientation, double) {
    platform::View* container = dialogView();
    auto self = shared_from_this();
    platform::Animation::animate(kSlideDuration, [self, container] {
        if (container) container->setAlpha(0);
        self->view()->setAlpha(0);
    });
}

void PostScanDialogTable::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    TableController::didRotateFromInterfaceOrientation(from);
    // A dialog that was dismissed during the turn has no parent any more and must not be brought
    // back.
    if (m_updateFunc && m_dialog && m_dialog->parentViewController()) m_updateFunc(*m_dialog);
}

void PostScanDialogTable::choose(int action) {
    // The dismissal starts before the report because the receiver may let go of the dialog in its
    // answer; by then the animation in leave already holds the dialog and the form.
    dismiss(true);
    if (auto receiver = delegate()) receiver->postScanActionSelected(action, false);
}

void PostScanDialogTable::newDocTouched() { choose(PostScanDialogProtocol::newDocument); }
void PostScanDialogTable::addPageTouched() { choose(PostScanDialogProtocol::addPage); }
void PostScanDialogTable::viewDocTouched() { choose(PostScanDialogProtocol::viewDocument); }

}  // namespace folivan
