/*
 * Matches page ratios against a fixed table of card sizes and turns a match into a preset with
 * that size and a title naming it. initPreset fills the size list, and the index from ratioIndex
 * then picks size and name from it, so it must run before initWithRatio reads them. Detection
 * shapes a new preset and does not resize the one asked.
 */
#include "storage/BusinessCardPreset.h"

#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Locale.h"

namespace folivan {
namespace {

struct CardSize {
    PhysicalSize size;
    const char* metricName;
    const char* otherName;
};

// Lying across, as the camera sees a card held in landscape.
const CardSize cardSizes[] = {
    { { 85, 55 }, "85x55", "3.346x2.165" },   { { 85.6f, 53.98f }, "85.6x53.98", "3.370x2.125" },
    { { 90, 55 }, "90x55", "3.54x2.165" },    { { 91, 55 }, "91x55", "3.582x2.165" },
    { { 90, 54 }, "90x54", "3.543x2.125\t" }, { { 88.9f, 50.8f }, "88.9x50.8", "3.5x2" },
    { { 85, 48 }, "85x48", "3.346x1.889" },   { { 90, 50 }, "90x50", "3.543x1.968" },
};

}  // namespace

void BusinessCardPreset::initPreset() {
    initBase();
    setNames("Biz Card", "Biz Cards", "bizcard");
    setAutomatic(true);
    loadOrSaveDefaults(2, true, 0, true);
    bool metric = platform::Locale::usesMetricSystem();
    // The locale changes just the label; the size added is the same either way.
    for (const auto& card : cardSizes) addPhysicalSize(card.size, metric ? card.metricName : card.otherName);
}

std::shared_ptr<PresetBase> BusinessCardPreset::initWithRatio(float ratio, bool inLandscape) {
    initPreset();
    // Must follow initPreset, which turns automatic on. The shaped preset therefore detects
    // nothing itself.
    setAutomatic(false);
    int index = ratioIndex(inLandscape ? 1 / ratio : ratio);
    // Without a match the preset is still returned, but with no size or title set here.
    if (index < 0) return shared_from_this();
    PhysicalSize size = allPhysicalSizes()[static_cast<size_t>(index)];
    const std::string& name = allPhysicalSizeNames()[static_cast<size_t>(index)];
    KES_LOG("Business card detected: %.1f x %.1f: %@", size.width, size.height, name);
    // The sides change places: an entry of 85 by 55 is set as 55 by 85.
    setPhysicalSize({ size.height, size.width });
    setTitle(platform::format("%@: %@", platform::localized("Business Card"), name));
    return shared_from_this();
}

bool BusinessCardPreset::supportsRatio(float ratio, bool inLandscape) {
    return inLandscape && ratioIndex(1 / ratio) != -1;
}

std::shared_ptr<PresetBase> BusinessCardPreset::detectPresetFromAspectRatio(float ratio, int orientation,
                                                                            bool force) {
    if (!automatic() || !isUsableRatio(ratio)) return nullptr;
    if (!force && !waitStableRatio(ratio, orientation, 0.02f, 0.35f)) return nullptr;
    // Both orientations lead to one lookup: 0.647 at orientation 1 becomes 1.545, 1.545 at
    // orientation 3 stays, and supportsRatio inverts either to 0.647.
    float across = orientation != 3 && orientation != 4 ? 1 / ratio : ratio;
    if (!supportsRatio(across, true)) return nullptr;
    return std::make_shared<BusinessCardPreset>()->initWithRatio(across, true);
}

}  // namespace folivan
