/*
 * Fills a table with four setting rows and writes each tap to the preset and the preview,
 * whichever of the two still exists. m_shouldUpdate picks which of them supplies the starting
 * values and whether a tap also redraws the preview. Both show methods go through join(), which
 * attaches the view and rebuilds the rows, then animate the frame; both dismissals go through
 * leave(), which detaches at the end of its animation. A rotation fades the panel out and then
 * repeats the last show method through m_updateFunc.
 */
#include "capture/CaptureSettingsController.h"

#include "capture/GLPreviewView.h"
#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "storage/PresetBase.h"
#include "ui/forms/TableSection.h"

namespace folivan {

using platform::Color;
using platform::localized;
using platform::Rect;

namespace {
constexpr double kWidth = 320;
constexpr double kHeight = 220;
constexpr double kDuration = 0.25;
}  // namespace

CaptureSettingsController::CaptureSettingsController() {
    setContentSizeForViewInPopover({ kWidth, kHeight });
}

CaptureSettingsController::~CaptureSettingsController() { KES_LOG("SettingsController release"); }

// Rebuilds the rows from scratch, so it may run many times. It needs the controller to be owned by
// a shared_ptr already, because shared_from_this() supplies the target of the rows.
void CaptureSettingsController::buildTableContents() {
    table()->setBackgroundColor(Color::clear());
    table()->setBackgroundView(nullptr);
    // Dark and close enough to opaque that the white captions read over a white page behind the panel.
    const Color rowColour = Color::white(0.35, 0.9);
    auto preview = this->preview();
    auto preset = currentPresent();
    // These defaults stand when the chosen source has gone: the rows then all show off, even if
    // the other source is there.
    int crop = 0, whiten = 0;
    bool color = false, sharpen = false;
    if (m_shouldUpdate && preview) {
        crop = preview->cropEdges(), whiten = preview->whiten(), color = preview->color(),
        sharpen = preview->sharpen();
    } else if (!m_shouldUpdate && preset) {
        crop = preset->crop(), whiten = preset->whiten(), color = preset->color(),
        sharpen = preset->sharpen();
    }
    auto self = std::static_pointer_cast<CaptureSettingsController>(shared_from_this());

    std::vector<std::string> cropItems{ localized("Off"), localized("Manual") };
    if (!m_shouldUpdate) cropItems.push_back(localized("Auto"));
    auto cropRow = SegmentedCell::cellWithLabel(localized("Cropping"), cropItems, std::nullopt);
    // The row's value is a segment index. Crop 2 picks "Auto" at index 2 when that item was added;
    // with only "Off" and "Manual" present it becomes 1, as index 2 doesn't exist. Values other
    // than 1 and 2 show as "Off".
    cropRow->setValue(crop == 1 ? 1 : crop == 2 ? (m_shouldUpdate ? 1 : 2) : 0);
    cropRow->whenChangedCallTarget(self, &CaptureSettingsController::cropRowTapped);

    // Kept in a member, like the colour switch, because each one's handler has to reset the other;
    // the crop and sharpen rows stand alone and stay local.
    m_whitenCell = SegmentedCell::cellWithLabel(
        localized("Whiteness"), { localized("Off"), localized("Light"), localized("Adaptive") },
        std::nullopt);
    m_whitenCell->setValue(whiten);
    m_whitenCell->whenChangedCallTarget(self, &CaptureSettingsController::whitenRowTapped);

    m_colorCell = OnOffSwitchCell::cellWithLabel(localized("Color"));
    m_colorCell->setIsOn(color);
    m_colorCell->whenChangedCallTarget(self, &CaptureSettingsController::colorRowTapped);

    auto sharpenRow = OnOffSwitchCell::cellWithLabel(localized("Sharpen"));
    sharpenRow->setIsOn(sharpen);
    sharpenRow->whenChangedCallTarget(self, &CaptureSettingsController::sharpenRowTapped);

    cropRow->setBackgroundColor(rowColour);
    m_whitenCell->setBackgroundColor(rowColour);
    m_colorCell->setBackgroundColor(rowColour);
    sharpenRow->setBackgroundColor(rowColour);
    setTableSections({ TableSection::sectionWithRows({ cropRow, m_whitenCell, sharpenRow, m_colorCell }) });
    KES_LOG("buildTableContents done");
    setPaths();
    table()->reloadData();
    platform::Console::write("self.currentpreset " +
                             (preset ? preset->description() : std::string("(null)")));
}

void CaptureSettingsController::previewChanged() {
    if (!m_shouldUpdate) return;
    if (auto preview = this->preview()) preview->update();
}

// Colour and whitening exclude each other. With whiteness at 2, switching colour on sets that row
// to 0 and calls its handler, which stores 0 in preset and preview; only then is colour stored.
// The two handlers call each other, but the nested call carries an "off" value and so skips its
// own reset, which ends the recursion. Both cells must exist, so buildTableContents() has to come
// first.
void CaptureSettingsController::colorRowTapped(OnOffSwitchCell& row) {
    KES_LOG("Toggling monochrome mode: %d", row.isOn());
    auto preset = currentPresent();
    if (row.isOn()) {
        KES_LOG("Deactivating whitening");
        m_whitenCell->setValue(0);
        whitenRowTapped(*m_whitenCell);
        if (preset) preset->setWhiten(0);
    }
    if (auto preview = this->preview()) preview->setColor(row.isOn());
    if (preset) {
        preset->setColor(row.isOn());
        preset->save();
    }
    previewChanged();
}

void CaptureSettingsController::whitenRowTapped(SegmentedCell& row) {
    KES_LOG("Whiten value changed: %d", row.value());
    // The mirror case: picking "Light" while colour is on first stores colour as off through its
    // handler, then stores whiteness 1.
    if (row.value() != 0) {
        KES_LOG("Deactivating color mode");
        m_colorCell->setIsOn(false);
        colorRowTapped(*m_colorCell);
    }
    if (auto preset = currentPresent()) {
        preset->setWhiten(row.value());
        preset->save();
    }
    if (auto preview = this->preview()) preview->setWhiten(row.value());
    previewChanged();
}

void CaptureSettingsController::cropRowTapped(SegmentedCell& row) {
    KES_LOG("Crop value changed: %d", row.value());
    if (auto preset = currentPresent()) {
        // Segment index and stored crop are the same number, 0 to 2; any other index is stored as
        // 0.
        preset->setCrop(row.value() == 1 ? 1 : row.value() == 2 ? 2 : 0);
        preset->save();
    }
    if (auto preview = this->preview()) preview->setCropEdges(row.value());
    previewChanged();
}

void CaptureSettingsController::sharpenRowTapped(OnOffSwitchCell& row) {
    if (auto preview = this->preview()) preview->setSharpen(row.isOn());
    if (auto preset = currentPresent()) {
        preset->setSharpen(row.isOn());
        preset->save();
    }
    previewChanged();
}

void CaptureSettingsController::viewDidLoad() {
    TableController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }
    if (m_shouldUpdate) setTitle(localized("Options"));
    view()->setBackgroundColor(Color::clear());
    table()->setBackgroundView(nullptr);
    table()->setScrollEnabled(false);
}

// Building again at each appearance picks up values that changed in the preset or preview while
// the panel was away.
void CaptureSettingsController::viewWillAppear(bool animated) {
    buildTableContents();
    TableController::viewWillAppear(animated);
}

void CaptureSettingsController::join(platform::ViewController& opener) {
    // Attaches only once per opener. After a rotation the show methods come here again with the
    // same opener, and then only the rows are rebuilt.
    if (parentViewController() != &opener) {
        opener.addChildViewController(shared_from_this());
        opener.view()->addSubview(view());
    }
    buildTableContents();
}

void CaptureSettingsController::showInView(platform::ViewController& opener) {
    const Rect bounds = opener.view()->bounds();
    // Centres the panel: an opener 768 wide gives 384 - 160 = 224.
    const double x = bounds.maxX() * 0.5 - kWidth / 2;
    const double y =
        opener.interfaceOrientation() == platform::InterfaceOrientation::PortraitUpsideDown ? 90 : 50;
    join(opener);
    // Remembers how the panel was shown, for the rotation. The raw pointer can't outlive the
    // object, since the function is the object's own member; a shared pointer here would keep the
    // controller alive for good.
    m_updateFunc = [this](platform::ViewController& again) { showInView(again); };
    // Starts transparent at y 10, so the animation drops the panel by 40 points, or 80 when upside
    // down, while it fades in.
    view()->setFrame({ x, 10, kWidth, kHeight });
    view()->setAlpha(0);
    auto self = shared_from_this();
    platform::Animation::animate(kDuration, [self, x, y] {
        self->view()->setFrame({ x, y, kWidth, kHeight });
        self->view()->setAlpha(1);
    });
}

void CaptureSettingsController::showFromBottom(platform::ViewController& opener) {
    const Rect bounds = opener.view()->bounds();
    const double x = bounds.maxX() * 0.5 - kWidth / 2;
    join(opener);
    m_updateFunc = [this](platform::ViewController& again) { showFromBottom(again); };
    view()->setFrame({ x, bounds.maxY(), kWidth, kHeight });
    auto self = shared_from_this();
    platform::Animation::animate(kDuration, [self, x, bounds] {
        // In an opener 1024 high the panel ends at y 771 and, being 220 high, leaves 33 points
        // free below it. Alpha is set as well because a rotation or an earlier fade may have left
        // it at 0.
        self->view()->setFrame({ x, bounds.height() - 253, kWidth, kHeight });
        self->view()->setAlpha(1);
    });
}

void CaptureSettingsController::removeAll() {
    // Asking isViewLoaded() first avoids loading a view just to remove it. View and parent are
    // tested separately, so a second call does nothing.
    if (isViewLoaded() && view()->superview()) view()->removeFromSuperview();
    if (parentViewController()) removeFromParentViewController();
}

void CaptureSettingsController::dismissFade(bool animated) { leave(animated, true); }

void CaptureSettingsController::dismiss(bool animated) { leave(animated, false); }

void CaptureSettingsController::leave(bool animated, bool fade) {
    platform::View* superview = isViewLoaded() ? view()->superview() : nullptr;
    // Without a superview there is nothing to animate in, so the panel is detached at once.
    if (!animated || !superview) {
        removeAll();
        return;
    }
    const Rect bounds = superview->bounds();
    const double x = bounds.maxX() * 0.5 - kWidth / 2;
    auto self = std::static_pointer_cast<CaptureSettingsController>(shared_from_this());
    platform::Animation::animate(
        kDuration,
        [self, x, bounds, fade] {
            self->view()->setFrame({ x, fade ? 10 : bounds.maxY(), kWidth, kHeight });
            if (fade) self->view()->setAlpha(0);
        },
        [self](bool) { self->removeAll(); });
}

// Hides the panel while its old position no longer fits. It stays at alpha 0 until
// didRotateFromInterfaceOrientation() shows it again with the new bounds.
void CaptureSettingsController::willRotateToInterfaceOrientation(platform::InterfaceOrientation, double) {
    view()->setAlpha(1);
    auto self = shared_from_this();
    platform::Animation::animate(kDuration, [self] { self->view()->setAlpha(0); });
}

void CaptureSettingsController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    TableController::didRotateFromInterfaceOrientation(from);
    // Skipped for a panel that was never shown or has been dismissed in the meantime, so a
    // rotation doesn't bring it back.
    if (m_updateFunc && parentViewController()) m_updateFunc(*parentViewController());
}

}  // namespace folivan
