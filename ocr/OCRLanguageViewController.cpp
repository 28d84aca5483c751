#include "ocr/OCRLanguageViewController.h"

#include <algorithm>

#include "core/Log.h"
#include "ocr/TessLanguage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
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
    std::vector<std::string> installed, downloadable;
    for (const auto& [code, name] : catalogue)
        (TessLanguage::language(code)->isDownloaded() ? installed : downloadable).push_back(code);
    auto byName = [&](const std::string& a, const std::string& b) { return catalogue[a] < catalogue[b]; };
    std::sort(installed.begin(), installed.end(), byName);
    std::sort(downloadable.begin(), downloadable.end(), byName);

    m_langList.clear();
    auto self = std::static_pointer_cast<OCRLanguageViewController>(shared_from_this());
    auto rowsFor = [&](const std::vector<std::string>& codes) {
        TableSection::Rows rows;
        for (const std::string& code : codes) {
            const std::string& name = catalogue[code];
            auto row = CheckMarkCell::cellWithLabel(name, static_cast<int>(m_langList.size()));
            row->whenChangedCallTarget(self, &OCRLanguageViewController::presetClicked);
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
    auto others = TableSection::sectionWithRows(rowsFor(downloadable));
    others->setHeader(TableHeader::headerWithTitle(platform::localized("Downloadable")));
    sections.push_back(others);

    setTableSections(std::move(sections));
    KES_LOG("buildTableContents done");
    setPaths();
    if (table()) table()->reloadData();
}

void OCRLanguageViewController::presetClicked(TableRow& row) {
    if (auto navigation = navigationController())
        platform::DispatchQueue::main().async([navigation] { navigation->popViewController(true); });
    std::size_t index = static_cast<std::size_t>(row.tag());
    if (auto delegate = m_delegate.lock(); delegate && index < m_langList.size())
        delegate->setOcrLanguage(m_langList[index]);
}

}  // namespace folivan
