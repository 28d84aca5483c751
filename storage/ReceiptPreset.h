#pragma once
// Receipts: long narrow strips of 79.375 mm paper, their length following the page's shape.

#include "storage/PresetBase.h"

namespace folivan {

class ReceiptPreset : public PresetBase {
public:
    static constexpr const char* classUuid = "0519E211-2F6B-49C4-8694-F3884BFEA617";

    void initPreset() override;
    std::shared_ptr<PresetBase> initWithRatio(float ratio, bool inLandscape) override;
    bool supportsRatio(float ratio, bool inLandscape) override;
    std::shared_ptr<PresetBase> detectPresetFromAspectRatio(float ratio, int orientation, bool force) override;
    std::string uuid() const override { return classUuid; }
};

}  // namespace folivan
