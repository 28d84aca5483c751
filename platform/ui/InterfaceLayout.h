#pragma once
// The bundle's interface layouts: named factories, written in code, that build a screen's or a cell's
// view tree and connect its outlets to the owner they are given. Registering is done once by the library
// that owns a layout; loading answers the top-level views in order. Main thread only.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;

class InterfaceLayout {
public:
    using Factory = std::function<std::vector<std::shared_ptr<View>>(const std::any& owner)>;

    static void registerLayout(const std::string& name, Factory factory);
    static bool hasLayout(const std::string& name);
    // The layout's top-level views, built anew; empty for an unknown name.
    static std::vector<std::shared_ptr<View>> load(const std::string& name, const std::any& owner = {});
};

}  // namespace platform
