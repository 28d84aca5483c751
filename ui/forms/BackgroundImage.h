#pragma once
// The background picture of table-like screens, by device and interface orientation: on a tablet the
// portrait or the landscape picture (an undetermined orientation counts as landscape), on a phone one
// picture for every orientation. Main thread only.

#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/InterfaceOrientation.h"

std::shared_ptr<const platform::Image> kes_background_image_for_orientation(
    platform::InterfaceOrientation orientation);
