#pragma once
// What the category picker asks of the screen that opens it: the category to show ticked (nothing for
// none) and the category the user picked. Main thread.

#include <memory>

#include "storage/PresetBase.h"

namespace folivan {

class CategoryMenuProtocol {
public:
    virtual ~CategoryMenuProtocol() = default;
    virtual std::shared_ptr<PresetBase> preset() = 0;
    virtual void setPreset(std::shared_ptr<PresetBase> preset) = 0;
};

}  // namespace folivan
