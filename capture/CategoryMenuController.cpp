/*
 * Lists the categories from PresetManager as check-mark rows and passes the tapped one to the
 * delegate. Each row carries its index in the manager as a tag, which links the building of the
 * table to categoryTapped(). The tap handler informs the delegate first and leaves the screen in a
 * later turn of the main queue.
 */
#include "capture/CategoryMenuController.h"

#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/NavigationController.h"
#include "storage/AutodetectPreset.h"
#include "storage/PresetManager.h"

namespace folivan {

CategoryMenuController::CategoryMenuController() {
    setTitle(platform::localized("Select Category"));
    setContentSizeForViewInPopover({ 320, 243 });
}

void CategoryMenuController::buildTableContents() {
    auto current = delegate() ? delegate()->preset() : nullptr;
    TableSection::Rows rows;
    const PresetManager& presets = PresetManager::instance();
    for (int index = 0; index < presets.presetCount(); ++index) {
        auto category = presets.presetAt(index);
        // Skipping a row leaves the index untouched: if the automatic category is at 0, the first
        // row has tag 1 and still finds its own category on a tap.
        if (!category || category->uuid() == AutodetectPreset::classUuid) continue;
        auto row = CheckMarkCell::cellWithLabel(category->pluralName(), index);
        // Compared by uuid, not by pointer, since the delegate may hold another object of the same
        // kind. Without a delegate or a category no row is ticked.
        row->setValue(current && current->uuid() == category->uuid());
        auto self = std::static_pointer_cast<CategoryMenuController>(shared_from_this());
        row->whenChangedCallTarget(self, &CategoryMenuController::categoryTapped);
        rows.push_back(row);
    }
    auto section = TableSection::sectionWithRows(std::move(rows));
    section->setHeader(TableHeader::headerWithTitle(platform::localized("Category")));
    setTableSections({ section });
    KES_LOG("buildTableContents done");
    setPaths();
    if (table()) table()->reloadData();
}

void CategoryMenuController::viewWillAppear(bool animated) {
    TableController::viewWillAppear(animated);
    buildTableContents();
    if (auto navigation = ViewController::navigationController())
        navigation->setNavigationBarHidden(false, animated);
}

void CategoryMenuController::categoryTapped(CheckMarkCell& row) {
    KES_LOG("cell %@ click", row.label());
    if (auto receiver = delegate()) receiver->setPreset(PresetManager::instance().presetAt(row.tag()));
    // Weak, so the queued block does nothing if the picker is gone by the time it runs.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The picker leaves its own navigation controller, unless the delegate already took it off.
    platform::DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        if (navigation && navigation->topViewController() == self) navigation->popViewController(true);
    });
}

}  // namespace folivan
