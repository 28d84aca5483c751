#pragma once
// The interface layouts of the form cells ("TextFieldCell", "DateCell", "TextSelectionCell",
// "TextSelectionRowWithIcon", "IconTextCell"), registered on first use. Main thread only.

#include <algorithm>
#include <any>
#include <memory>
#include <string>

#include "platform/ui/InterfaceLayout.h"
#include "platform/ui/View.h"

namespace folivan {

class FormCellLayouts {
public:
    static void registerAll();

    // The first loaded object of type Cell (the last when last is set). REQUIRES: a layout of this library.
    template <class Cell>
    static std::shared_ptr<Cell> loadFirst(const std::string& name, const std::any& owner,
                                           bool last = false) {
        registerAll();
        auto loaded = platform::InterfaceLayout::load(name, owner);
        if (last) std::reverse(loaded.begin(), loaded.end());
        for (auto& view : loaded)
            if (auto cell = std::dynamic_pointer_cast<Cell>(view)) return cell;
        return nullptr;
    }
};

}  // namespace folivan
