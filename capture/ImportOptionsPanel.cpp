/*
 * Keeps the installed maker in a function-local static, so setMaker works even during static
 * initialisation; make returns null without one.
 */
#include "capture/ImportOptionsPanel.h"

namespace folivan {

namespace {

ImportOptionsPanel::Maker& maker() {
    static ImportOptionsPanel::Maker installed;
    return installed;
}

}  // namespace

void ImportOptionsPanel::setMaker(Maker made) { maker() = std::move(made); }

std::shared_ptr<ImportOptionsPanel> ImportOptionsPanel::make() { return maker() ? maker()() : nullptr; }

}  // namespace folivan
