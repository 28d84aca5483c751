/*
 * Sets up the whiteboard preset's names and defaults and fits it to a 210 by 297 page.
 */
#include "storage/WhiteBoardPreset.h"

namespace folivan {

void WhiteBoardPreset::initPreset() {
    initBase();
    setNames("Whiteboard", "Whiteboards", "whiteboard");
    loadOrSaveDefaults(0, true, 0, true);
}

std::shared_ptr<PresetBase> WhiteBoardPreset::initWithRatio(float ratio, bool) {
    initPreset();
    scaleToFit({ 210, 297 }, ratio);
    return shared_from_this();
}

std::shared_ptr<PresetBase> WhiteBoardPreset::detectPresetFromAspectRatio(float ratio, int, bool) {
    scaleToFit({ 210, 297 }, ratio);
    // Null even after scaling, so detection never yields this preset.
    return nullptr;
}

}  // namespace folivan
