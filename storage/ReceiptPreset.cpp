/*
 * Treats a page as a strip of fixed width and derives its length from the measured ratio, keeping
 * the size it had when the ratio is unusable.
 */
#include "storage/ReceiptPreset.h"

namespace folivan {
namespace {

constexpr float receiptWidth = 79.375f;

}  // namespace

void ReceiptPreset::initPreset() {
    initBase();
    setNames("Receipt", "Receipts", "receipt");
    loadOrSaveDefaults(2, false, 1, true);
}

std::shared_ptr<PresetBase> ReceiptPreset::initWithRatio(float ratio, bool) {
    initPreset();
    detectPresetFromAspectRatio(ratio, 1, true);
    return shared_from_this();
}

bool ReceiptPreset::supportsRatio(float ratio, bool inLandscape) { return ratio < 0.6f && !inLandscape; }

std::shared_ptr<PresetBase> ReceiptPreset::detectPresetFromAspectRatio(float ratio, int, bool) {
    // A ratio of 0.5 gives 79.375 / 0.5 = 158.75 mm of length. The null answer means no switch to
    // another category.
    if (isUsableRatio(ratio)) setPhysicalSize({ receiptWidth, receiptWidth / ratio });
    return nullptr;
}

}  // namespace folivan
