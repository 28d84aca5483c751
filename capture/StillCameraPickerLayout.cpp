/*
 * Builds the camera screen's views in code and offers the builder under the picker's layout name.
 * Once registered, a build creates the views, stores them in the outlets of the picker passed as
 * owner and stacks them as preview, text overlay, bar and buttons, from back to front. Frames are
 * worked out once from the main screen's bounds; autoresizing masks then carry them through later
 * size changes of the root. Last, the controls are wired to the picker's methods through its raw
 * pointer.
 */
#include "capture/StillCameraPickerLayout.h"

#include <mutex>

#include "capture/StillCameraPicker.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/InterfaceLayout.h"
#include "platform/ui/Screen.h"

namespace folivan {

using namespace platform;

namespace {

// Deep enough that the buttons, upright, fit across the bar also where it stands along a turned screen's side.
constexpr double kBar = 80;
// On a 320 point wide screen the three bar buttons cover 4 to 76, 124 to 196 and 244 to 316, so
// they stay well apart.
constexpr double kButtonWidth = 72;

// White level 0 at alpha 0.45 is a translucent black, which keeps the white text readable over a
// bright preview.
std::shared_ptr<Label> overlayLabel(const Rect& frame, double size) {
    auto label = std::make_shared<Label>(frame);
    label->setFont(Font::boldSystemFont(size));
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color::white(0, 0.45));
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

// A layer spanning the whole screen that holds controls only: a touch between them goes on to the layers
// under it (the category dots under the buttons' layer), as it would if the layer were not there.
class ControlLayer : public View {
public:
    using View::View;
    // The base search answers with this layer itself when no subview takes the point. Turning that
    // into nullptr makes the parent go on to the sibling underneath; a hit on a button passes
    // through unchanged.
    View* hitTest(Point point, const Event* event) override {
        View* hit = View::hitTest(point, event);
        return hit == this ? nullptr : hit;
    }
};

// The strip along the screen's edge that the buttons stand on.
class GradientBar : public View {
public:
    using View::View;
    std::string typeName() const override { return "GradientBar"; }
    bool isBar() const override { return true; }
};

}  // namespace

// The owner must hold exactly a StillCameraPicker*, or any_cast throws. Only the root is returned;
// the other views hang below it and are also shared with the picker's outlets.
std::vector<std::shared_ptr<View>> StillCameraPickerLayout::build(const std::any& owner) {
    auto* picker = std::any_cast<StillCameraPicker*>(owner);
    const auto screen = Screen::main();
    // Without a main screen the layout is computed for 320 by 480. There h, the top edge of the
    // bar, is 480 - 80 = 400.
    const Rect full = screen ? screen->bounds() : Rect(0, 0, 320, 480);
    const double W = full.width(), H = full.height(), h = H - kBar;

    auto root = std::make_shared<View>(Rect(0, 0, W, H));
    root->setBackgroundColor(Color::black());
    root->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);

    picker->m_previewFrame = std::make_shared<GLPreviewView>();
    picker->m_previewFrame->setFrame({ 0, 0, W, h });
    picker->m_previewFrame->setAccessibilityLabel("Viewfinder");

    // Covers the preview's area but not the bar, so frames inside it are measured against h. With
    // h at 400 the label takes 361 to 381 and the dots 382 to 400.
    picker->m_rotatingView = std::make_shared<View>(Rect(0, 0, W, h));
    picker->m_profileLabel = overlayLabel({ 0, h - 39, W, 20 }, 15);
    // Zero lines means no limit, so a long text may wrap.
    picker->m_profileLabel->setNumberOfLines(0);
    picker->m_profileDots = std::make_shared<PageControl>();
    picker->m_profileDots->setFrame({ 0, h - 18, W, 18 });
    picker->m_forceLabel = overlayLabel({ 20, 60, W - 40, 26 }, 14);
    picker->m_forceLabel->setText(localized("Hold still: it shoots by itself"));
    // Built hidden, like the count label below; showing them is left to the picker.
    picker->m_forceLabel->setHidden(true);
    // The job count and its spinner stand left of the page count's place at the top right.
    picker->m_countLabel = overlayLabel({ W - 142, 13, 36, 24 }, 15);
    picker->m_countLabel->setHidden(true);
    picker->m_activitySpinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::White);
    // At a width of 320 the spinner covers 152 to 172 and the count label 178 to 214, a gap of 6.
    // Both are centred on y = 25, so a change to one frame needs the matching change in the other.
    picker->m_activitySpinner->setFrame({ W - 168, 15, 20, 20 });
    for (const auto& view : std::vector<std::shared_ptr<View>>{ picker->m_profileLabel, picker->m_profileDots,
                                                                picker->m_forceLabel, picker->m_countLabel,
                                                                picker->m_activitySpinner })
        picker->m_rotatingView->addSubview(view);

    // Full height, unlike the rotating view, because the bar lies below h.
    picker->m_fixedView = std::make_shared<ControlLayer>(Rect(0, 0, W, H));
    picker->m_gradientBar = std::make_shared<GradientBar>(Rect(0, h, W, kBar));
    picker->m_gradientBar->setBackgroundColor(Color::white(0.12));
    picker->m_fixedView->addSubview(picker->m_gradientBar);

    picker->m_pivotView = std::make_shared<ControlLayer>(Rect(0, 0, W, H));
    // The bar's centre line, 440 on a 480 point screen. The side buttons reach 20 above and below
    // it and the shoot button 24, so their different heights stay aligned.
    const double middle = h + kBar / 2;
    picker->m_documentsButton = Button::make(Button::Type::Custom, { 4, middle - 20, kButtonWidth, 40 });
    picker->m_documentsButton->setTitle(localized("Documents"), Normal);
    picker->m_documentsButton->setTitleColor(Color::white(), Normal);
    picker->m_documentsButton->titleLabel().setFont(Font::boldSystemFont(12));
    picker->m_shootButton = OverlayButton::make({ (W - kButtonWidth) / 2, middle - 24, kButtonWidth, 48 });
    picker->m_shootButton->setTitle(localized("Shoot"), Normal);
    // The second title belongs to the selected state: selecting the button is enough to show it,
    // with no change of text.
    picker->m_shootButton->setTitle(localized("Armed"), Selected);
    picker->m_optionsButton = OverlayButton::make({ W - kButtonWidth - 4, middle - 20, kButtonWidth, 40 });
    // It gets no autoresizing mask below, since it sits at the top left corner, which does not
    // move when the view grows.
    picker->m_flashButton = std::make_shared<ExpandyButton>(Rect(8, 8, 44, 32));
    for (const auto& view :
         std::vector<std::shared_ptr<View>>{ picker->m_documentsButton, picker->m_shootButton,
                                             picker->m_optionsButton, picker->m_flashButton })
        picker->m_pivotView->addSubview(view);

    // The navigation bar hides after the first layout: everything follows the view's size.
    const unsigned fill = View::FlexibleWidth | View::FlexibleHeight;
    // A flexible top margin holds the distance to the bottom edge. If the height grows from 480 to
    // 524, the bar's top moves from 400 to 444 and its height stays 80.
    const unsigned alongBottom = View::FlexibleWidth | View::FlexibleTopMargin;
    picker->m_previewFrame->setAutoresizingMask(fill);
    picker->m_rotatingView->setAutoresizingMask(fill);
    picker->m_fixedView->setAutoresizingMask(fill);
    picker->m_pivotView->setAutoresizingMask(fill);
    picker->m_gradientBar->setAutoresizingMask(alongBottom);
    picker->m_profileLabel->setAutoresizingMask(alongBottom);
    picker->m_profileDots->setAutoresizingMask(alongBottom);
    picker->m_forceLabel->setAutoresizingMask(View::FlexibleWidth);
    // The flexible left margin pins the label to the right edge; the spinner has the same mask, so
    // the pair moves together.
    picker->m_countLabel->setAutoresizingMask(View::FlexibleLeftMargin);
    picker->m_activitySpinner->setAutoresizingMask(View::FlexibleLeftMargin);
    picker->m_documentsButton->setAutoresizingMask(View::FlexibleTopMargin | View::FlexibleRightMargin);
    // With both side margins flexible the button stays centred when the width changes.
    picker->m_shootButton->setAutoresizingMask(View::FlexibleTopMargin | View::FlexibleLeftMargin |
                                               View::FlexibleRightMargin);
    picker->m_optionsButton->setAutoresizingMask(View::FlexibleTopMargin | View::FlexibleLeftMargin);

    // Later subviews lie on top and are asked for touches first. The two control layers cover the
    // whole screen, so the dots in the rotating view get touches only because those layers let
    // them through.
    root->addSubview(picker->m_previewFrame);
    root->addSubview(picker->m_rotatingView);
    root->addSubview(picker->m_fixedView);
    root->addSubview(picker->m_pivotView);

    // The handlers capture the picker as a raw pointer and do not keep it alive, so it has to
    // outlive any action these controls send.
    picker->m_shootButton->addTarget(
        picker, [picker](Control&, const Event*) { picker->cameraButtonTapped(); }, TouchUpInside);
    picker->m_documentsButton->addTarget(
        picker, [picker](Control&, const Event*) { picker->documentsButtonTapped(); }, TouchUpInside);
    // The sender is passed on here, so the picker gets the very control that was tapped.
    picker->m_optionsButton->addTarget(
        picker, [picker](Control& sender, const Event*) { picker->optionsButtonTapped(&sender); },
        TouchUpInside);
    picker->m_profileDots->addTarget(
        picker, [picker](Control&, const Event*) { picker->pageChange(); }, ValueChanged);
    return { root };
}

void StillCameraPickerLayout::registerLayout() {
    static std::once_flag once;
    // Repeated calls are harmless: the builder is registered on the first one only.
    std::call_once(once, [] { InterfaceLayout::registerLayout(StillCameraPicker::layoutName, build); });
}

}  // namespace folivan
