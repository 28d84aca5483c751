/*
 * Chooses one of three bundled pictures from the current device's idiom and, on a tablet, from the
 * orientation passed in.
 */
#include "ui/forms/BackgroundImage.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/BundleImage.h"

using platform::InterfaceOrientation;

std::shared_ptr<const platform::Image> kes_background_image_for_orientation(
    InterfaceOrientation orientation) {
    // Every device that is not a tablet leaves here, before the orientation is looked at.
    if (platform::DeviceProfile::current().idiom != platform::DeviceProfile::Idiom::Tablet)
        return platform::BundleImage::named("background-iphone5");
    bool portrait = orientation == InterfaceOrientation::Portrait ||
                    orientation == InterfaceOrientation::PortraitUpsideDown;
    return platform::BundleImage::named(portrait ? "ipad-bg-portrait@2x" : "ipad-bg-landscape@2x");
}
