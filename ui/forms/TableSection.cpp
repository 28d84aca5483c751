/*
 * Holds a section's rows and tells each one where it stands.
 */
#include "ui/forms/TableSection.h"

namespace folivan {

std::shared_ptr<TableSection> TableSection::sectionWithRows(Rows rows) {
    auto section = std::make_shared<TableSection>();
    section->m_rows = std::move(rows);
    return section;
}

std::shared_ptr<TableRow> TableSection::objectAtIndex(int index) const {
    if (index < 0 || index >= rowCount()) return nullptr;
    return m_rows[static_cast<size_t>(index)];
}

// setTable and setSectionIndex must come first, as their values are copied into the rows here;
// after setRows this has to run again. The third row of section 1 gets row 2, section 1.
void TableSection::setRowPathsAndParent(const std::weak_ptr<TableControllerProtocol>& controller) {
    for (int j = 0; j < rowCount(); ++j) {
        const auto& row = m_rows[static_cast<size_t>(j)];
        row->setTable(m_table);
        row->setParentController(controller);
        row->setPath(platform::IndexPath::forRow(j, m_sectionIndex));
    }
}

}  // namespace folivan
