/*
 * Sorts the catalogue's languages into sections by the state of their files and answers taps on
 * the rows. Row tags are indices into m_langList, so rows and list have to be rebuilt together. A
 * tap on a usable language goes to the delegate and closes the screen; a tap on one that cannot be
 * loaded goes through an alert, whose dismissal may remove the file and then rebuilds the list.
 */
#include "ocr/OCRLanguageViewController.h"

#include <algorithm>

#include "core/Log.h"
#include "ocr/TessLanguage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/ui/NavigationController.h"
#include "ui/forms/CheckMarkCell.h"
#include "ui/forms/TableHeader.h"

namespace folivan {

OCRLanguageViewController::OCRLanguageViewController() { setContentSizeForViewInPopover({ 320, 243 }); }

void OCRLanguageViewController::viewDidLoad() {
    TableController::viewDidLoad();
    setTitle("");
}

void OCRLanguageViewController::viewWillAppear(bool animated) {
    // Languages arrive while the list is away (a download finished): it is built anew each time.
    buildTableContents();
    TableController::viewWillAppear(animated);
}

void OCRLanguageViewController::buildTableContents() {
    std::map<std::string, std::string> catalogue = TessLanguage::allLanguagesDict();
    // Without a server there is nothing to download: such rows would only fail.
    const bool canDownload = TessLanguage::downloadURLForLanguage("eng").has_value();
    std::vector<std::string> installed, downloadable, unloadable;
    for (const auto& [code, name] : catalogue) {
        auto language = TessLanguage::language(code);
        // Asked first, so that a file which is present but cannot be loaded is not listed as
        // installed.
        if (language->ownFileFailsToLoad()) {
            unloadable.push_back(code);
        } else if (language->isDownloaded()) {
            installed.push_back(code);
        } else if (canDownload) {
            downloadable.push_back(code);
        }
    }
    // The codes are the map's own keys, so looking them up with operator[] adds no entries.
    auto byName = [&](const std::string& a, const std::string& b) { return catalogue[a] < catalogue[b]; };
    for (auto* codes : { &installed, &downloadable, &unloadable })
        std::sort(codes->begin(), codes->end(), byName);

    // Tags run on across the sections: with two languages installed, the first row of the next
    // section gets tag 2. The rowsFor calls must therefore follow the order in which the sections
    // are shown.
    m_langList.clear();
    // Needs a shared_ptr that already owns the screen, so the list cannot be built from the
    // constructor.
    auto self = std::static_pointer_cast<OCRLanguageViewController>(shared_from_this());
    auto rowsFor = [&](const std::vector<std::string>& codes, bool remove = false) {
        TableSection::Rows rows;
        for (const std::string& code : codes) {
            const std::string& name = catalogue[code];
            auto row = CheckMarkCell::cellWithLabel(name, static_cast<int>(m_langList.size()));
            row->whenChangedCallTarget(self, remove ? &OCRLanguageViewController::removeClicked
                                                    : &OCRLanguageViewController::presetClicked);
            // The tick goes by display name, while the delegate is given the code.
            row->setValue(m_currentLanguage == name);
            rows.push_back(row);
            m_langList.push_back(code);
        }
        return rows;
    };
    Sections sections;
    TableSection::Rows installedRows = rowsFor(installed);
    if (!installedRows.empty()) {
        auto section = TableSection::sectionWithRows(installedRows);
        section->setHeader(TableHeader::headerWithTitle(platform::localized("Installed")));
        sections.push_back(section);
    }
    if (!downloadable.empty()) {
        auto others = TableSection::sectionWithRows(rowsFor(downloadable));
        others->setHeader(TableHeader::headerWithTitle(platform::localized("Downloadable")));
        sections.push_back(others);
    }
    if (!unloadable.empty()) {
        auto damaged = TableSection::sectionWithRows(rowsFor(unloadable, true));
        damaged->setHeader(
            TableHeader::headerWithTitle(platform::localized("Cannot be loaded (tap to remove)")));
        sections.push_back(damaged);
    }

    setTableSections(std::move(sections));
    KES_LOG("buildTableContents done");
    setPaths();
    if (table()) table()->reloadData();
}

void OCRLanguageViewController::removeClicked(TableRow& row) {
    std::size_t index = static_cast<std::size_t>(row.tag());
    if (index >= m_langList.size()) return;
    // The code is kept rather than the index, because the list may be rebuilt, and its indices
    // change, while the alert is up.
    m_removing = m_langList[index];
    m_alert = std::make_shared<platform::AlertView>(
        "Folivan",
        platform::format(platform::localized("The language file of %@ cannot be loaded. Remove it?"),
                         TessLanguage::uiNameFor(m_removing).value_or(m_removing)),
        std::static_pointer_cast<OCRLanguageViewController>(shared_from_this()),
        platform::localized("Cancel"), std::vector<std::string>{ platform::localized("Remove") });
    m_alert->show();
}

void OCRLanguageViewController::alertViewDidDismissWithButtonIndex(platform::AlertView&, int index) {
    m_alert.reset();
    // Cancel is button 0 and Remove button 1. The list is rebuilt after either, so a removed
    // file's language is placed by its new state.
    if (index == 1 && !m_removing.empty()) TessLanguage::language(m_removing)->removeOwnFile();
    m_removing.clear();
    buildTableContents();
}

void OCRLanguageViewController::presetClicked(TableRow& row) {
    // The pop is queued on the main thread and runs after this handler has returned, so the
    // delegate hears of the pick while the screen is still in place. The block holds the
    // navigation controller until then.
    if (auto navigation = navigationController())
        platform::DispatchQueue::main().async([navigation] { navigation->popViewController(true); });
    std::size_t index = static_cast<std::size_t>(row.tag());
    // The screen closes even when the delegate is gone or the tag is out of range; only the call
    // is left out.
    if (auto delegate = m_delegate.lock(); delegate && index < m_langList.size())
        delegate->setOcrLanguage(m_langList[index]);
}

}  // namespace folivan
