#pragma once
// Sheets of paper: A4 by default, recognised as A4 or Letter in either orientation.

#include "storage/PresetBase.h"

namespace folivan {

class DocumentPreset : public PresetBase {
public:
    static constexpr const char* classUuid = "1589DCC4-5567-4668-9385-CCBAE1548AB1";

    void initPreset() override;
    std::shared_ptr<PresetBase> initWithRatio(float ratio, bool inLandscape) override;
    std::string uuid() const override { return classUuid; }
};

}  // namespace folivan
