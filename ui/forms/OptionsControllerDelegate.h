#pragma once
// How the option list screens report the entry the user chose: the list screen, the entry's index and
// its title. Main thread only.

#include <string>

namespace platform {
class ViewController;
}

namespace folivan {

class OptionsControllerDelegate {
public:
    virtual ~OptionsControllerDelegate() = default;
    virtual void optionsController(platform::ViewController& list, int selectedItemWithId,
                                   const std::string& name) = 0;
};

class Options2ControllerDelegate {
public:
    virtual ~Options2ControllerDelegate() = default;
    virtual void optionsController(platform::ViewController& list, int selectedItemWithId,
                                   const std::string& name) = 0;
};

}  // namespace folivan
