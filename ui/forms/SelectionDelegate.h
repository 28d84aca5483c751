#pragma once
// How a picker screen opened by a selection row reports the entry the user chose, and what such a
// screen must take before it is shown. Main thread only.

#include <memory>
#include <string>

namespace platform {
class ViewController;
}

namespace folivan {

class SelectionDelegate {
public:
    virtual ~SelectionDelegate() = default;
    virtual void viewController(platform::ViewController& picker, int selectedItemWithId,
                                const std::string& name) = 0;
};

// The setters of a picker screen: whatever screen a selection row opens answers these.
class SelectionScreen {
public:
    virtual ~SelectionScreen() = default;
    virtual void setIsSelectList(bool selectList) = 0;
    virtual void setPopWhenSelected(bool pop) = 0;
    virtual void setHasAllOption(bool hasAllOption) = 0;
    virtual void setSelectedId(int selectedId) = 0;
    virtual void setSelectionDelegate(std::weak_ptr<SelectionDelegate> delegate) = 0;
};

}  // namespace folivan
