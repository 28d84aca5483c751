#pragma once
// One section of a form: its rows in order, with an optional header and footer. It owns them; the
// screen owns its sections. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/TableView.h"
#include "ui/forms/TableHeader.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class TableSection {
public:
    using Rows = std::vector<std::shared_ptr<TableRow>>;

    static std::shared_ptr<TableSection> sectionWithRows(Rows rows);

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // The row at index, or nullptr when the index is negative or past the rows.
    std::shared_ptr<TableRow> objectAtIndex(int index) const;
    Rows::const_iterator begin() const { return m_rows.begin(); }
    Rows::const_iterator end() const { return m_rows.end(); }

    // Gives every row the section's table, the screen and its index path (row j of this section).
    void setRowPathsAndParent(const std::weak_ptr<TableControllerProtocol>& controller);

    std::shared_ptr<platform::TableView> table() const { return m_table.lock(); }
    void setTable(std::weak_ptr<platform::TableView> table) { m_table = std::move(table); }
    int sectionIndex() const { return m_sectionIndex; }
    void setSectionIndex(int index) { m_sectionIndex = index; }
    const std::shared_ptr<TableHeader>& header() const { return m_header; }
    void setHeader(std::shared_ptr<TableHeader> header) { m_header = std::move(header); }
    const std::shared_ptr<TableHeader>& footer() const { return m_footer; }
    void setFooter(std::shared_ptr<TableHeader> footer) { m_footer = std::move(footer); }
    const Rows& rows() const { return m_rows; }
    void setRows(Rows rows) { m_rows = std::move(rows); }

private:
    std::weak_ptr<platform::TableView> m_table;
    int m_sectionIndex{ 0 };
    std::shared_ptr<TableHeader> m_header;
    std::shared_ptr<TableHeader> m_footer;
    Rows m_rows;
};

}  // namespace folivan
