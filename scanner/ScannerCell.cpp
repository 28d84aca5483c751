#include "scanner/ScannerCell.h"

#include "platform/foundation/Bundle.h"
#include "ui/forms/LabelCell.h"

namespace folivan {

ScannerCell::ScannerCell(std::string name, std::string host, std::string ip)
    : m_name(std::move(name)), m_host(std::move(host)), m_ip(std::move(ip)) {
    setTitle(platform::localized("Device Properties"));
}

void ScannerCell::buildTableContents() {
    auto section = TableSection::sectionWithRows({});
    section->setHeader(TableHeader::headerWithTitle(m_name));
    section->setFooter(TableHeader::headerWithTitle(m_host + "\n" + m_ip));
    setTableSections({ section });
}

}  // namespace folivan
