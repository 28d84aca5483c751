/*
 * Offers A4 and Letter as paper sizes, starting from A4, and switches to the listed size whose
 * index the given ratio yields.
 */
#include "storage/DocumentPreset.h"

#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"

namespace folivan {

void DocumentPreset::initPreset() {
    initBase();
    setNames("Document", "Documents", "doc");
    loadOrSaveDefaults(2, false, 1, true);
    setPhysicalSize({ 210, 297 });
    addPhysicalSize({ 210, 297 }, platform::localized("A4"));
    addPhysicalSize({ 215.9f, 279.4f }, platform::localized("Letter"));
}

std::shared_ptr<PresetBase> DocumentPreset::initWithRatio(float ratio, bool) {
    initPreset();
    int index = ratioIndex(ratio);
    // A negative index means no listed size matched, so the A4 size from initPreset stays and the
    // title is not extended; a Letter match gives "Document: Letter" before localization.
    if (index < 0) return shared_from_this();
    PhysicalSize size = allPhysicalSizes()[static_cast<size_t>(index)];
    const std::string& name = allPhysicalSizeNames()[static_cast<size_t>(index)];
    KES_LOG("Document detected: %.1f x %.1f: %@", size.width, size.height, name);
    setPhysicalSize(size);
    setTitle(platform::format("%@: %@", platform::localized("Document"), name));
    return shared_from_this();
}

}  // namespace folivan
