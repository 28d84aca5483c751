#pragma once
// The headless panels of the desktop services (the open-in menu, the print panel): a strip of one button
// per choice along the bottom of the key window, labelled for finding in tests. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class ChoicePanel {
public:
    using Choices = std::vector<std::pair<std::string, std::function<void()>>>;
    // The panel, shown in the key window when there is one.
    static std::shared_ptr<View> show(const std::string& label, const Choices& choices);
};

}  // namespace platform
