#pragma once
// A screen as a person reads it: the texts it draws shorter than they are, and its picture, saved in the
// folder that FOLIVAN_SCREEN_PICTURES names (nothing is saved without it). Main thread.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Format.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"

namespace folivan::testing {

// One line for each cut text of the tree as it stands: the view's kind, its text, the width it was drawn
// in and the width it needs.
inline std::vector<std::string> cutTexts(platform::View& root) {
    std::vector<std::string> lines;
    for (const auto& cut : platform::ViewRenderer::cutTexts(root))
        lines.push_back(platform::format("%@ \"%@\" drawn in %.1f of %.1f points", cut.view->typeName(),
                                         cut.text, cut.drawnWidth, cut.neededWidth));
    return lines;
}

inline void savePicture(platform::View& root, const std::string& name) {
    const char* folder = std::getenv("FOLIVAN_SCREEN_PICTURES");
    if (!folder || !*folder) return;
    std::filesystem::create_directories(folder);
    platform::ViewRenderer::writePNG(root, std::string(folder) + "/" + name + ".png");
}

}  // namespace folivan::testing
