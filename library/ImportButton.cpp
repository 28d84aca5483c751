/*
 * Assembles the import button from its picture, its tap handler and the scanner dot, then wraps it
 * as a bar item. The dot is a subview, so it moves with the button, and it starts hidden.
 */
#include "library/ImportButton.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/ui/BundleImage.h"
#include "scanner/ScanLookup.h"

namespace folivan {

ImportButton::ImportButton(const void* target, std::function<void()> touched)
    : view(std::make_shared<platform::Button>(platform::Button::Type::Custom)) {
    auto image = platform::BundleImage::named("import_icon");
    platform::Size size = image ? image->size() : platform::Size{ 30, 30 };
    // Each side is at least 30: a 22 by 34 picture gives a 30 by 34 frame, and a missing picture
    // 30 by 30.
    view->setFrame({ 0, 0, std::max(size.width, 30.0), std::max(size.height, 30.0) });
    view->setImage(image, platform::Normal);
    view->setAccessibilityLabel(platform::localized("Import"));
    view->addTarget(
        target, [touched = std::move(touched)](platform::Control&, const platform::Event*) { touched(); },
        platform::TouchUpInside);
    if (auto dot = ScanLookup::getDot()) {
        indicator = std::make_shared<platform::ImageView>(dot);
        indicator->setBounds({ 0, 0, dot->size().width / 1.5, dot->size().height / 1.5 });
        // Needs the frame set above: at width 30 the centre lies at x 27.9, by the right edge.
        indicator->setCentre({ 0.93 * view->frame().width(), dot->size().height / 1.9 });
        indicator->setHidden(true);
        view->addSubview(indicator);
    }
    item = std::make_shared<platform::BarButtonItem>(view);
}

}  // namespace folivan
