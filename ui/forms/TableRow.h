#pragma once
// One row of a form: it keeps its own state (label, value, tag), makes and configures the cell that
// shows it, answers the table's questions about its height and selection, and reports every change
// through one change callback. Sections own their rows; rows know their table and screen only weakly,
// and their change target weakly too, so a screen that holds its rows is not kept alive by them.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "ui/forms/ModTableCell.h"
#include "ui/forms/TableControllerProtocol.h"

namespace folivan {

class TableRow : public std::enable_shared_from_this<TableRow> {
public:
    TableRow() = default;
    virtual ~TableRow() = default;
    TableRow(const TableRow&) = delete;
    TableRow& operator=(const TableRow&) = delete;

    // The table's questions.
    virtual std::shared_ptr<ModTableCell> getCell(platform::TableView& table);
    virtual double getCellHeight() { return 44; }
    virtual bool allowsSelection() { return false; }
    virtual void select() {}
    virtual void becomeFirstResponder() {}

    // The change callback: action is called on target with the row (target is not kept alive).
    template <class Target, class Row>
    void whenChangedCallTarget(const std::shared_ptr<Target>& target, void (Target::*action)(Row&));
    // The same for handlers that take no argument.
    template <class Target>
    void whenChangedCallTarget(const std::shared_ptr<Target>& target, void (Target::*action)());
    bool hasChangeTarget() const { return m_changeAction && !m_changeTarget.expired(); }

    std::shared_ptr<platform::TableView> table() const { return m_table.lock(); }
    void setTable(std::weak_ptr<platform::TableView> table) { m_table = std::move(table); }
    std::shared_ptr<TableControllerProtocol> parentController() const { return m_parentController.lock(); }
    void setParentController(std::weak_ptr<TableControllerProtocol> controller) {
        m_parentController = std::move(controller);
    }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const std::shared_ptr<ModTableCell>& cell() const { return m_cell; }
    void setCell(std::shared_ptr<ModTableCell> cell) { m_cell = std::move(cell); }
    // A cell from a layout left the table: the row lets go of it when it is still the row's cell.
    void cellLeftTable(const ModTableCell* cell) {
        if (m_cell.get() == cell) m_cell.reset();
    }
    const std::optional<platform::IndexPath>& path() const { return m_path; }
    void setPath(std::optional<platform::IndexPath> path) { m_path = path; }
    std::shared_ptr<TableRow> next() const { return m_next.lock(); }
    void setNext(std::weak_ptr<TableRow> next) { m_next = std::move(next); }

protected:
    // Sends the change callback with this row; nothing without a live target.
    void sendChange();
    // Deselects the row's place in the screen's table.
    void deselect(bool animated);
    // The reuse policy: a cell from the table's queue for identifier, or one made by make; stored in cell().
    template <class Cell>
    std::shared_ptr<Cell> reusedCell(platform::TableView& table, const std::string& identifier,
                                     const std::function<std::shared_ptr<Cell>()>& make);

    // The own-cell policy: the cell made by make on the first call, the same cell afterwards.
    template <class Cell>
    std::shared_ptr<Cell> ownCell(const std::function<std::shared_ptr<Cell>()>& make);
    // Makes this row the only target of the control's events (a reused cell's control served another row).
    template <class Row>
    void pointControlAt(platform::Control& control, unsigned events, void (Row::*handler)());

private:
    std::weak_ptr<platform::TableView> m_table;
    std::weak_ptr<TableControllerProtocol> m_parentController;
    int m_tag{ 0 };
    std::shared_ptr<ModTableCell> m_cell;
    std::optional<platform::IndexPath> m_path;
    std::weak_ptr<TableRow> m_next;
    std::weak_ptr<void> m_changeTarget;
    std::function<void(TableRow&)> m_changeAction;
};

template <class Target, class Row>
void TableRow::whenChangedCallTarget(const std::shared_ptr<Target>& target, void (Target::*action)(Row&)) {
    std::weak_ptr<Target> weak = target;
    m_changeTarget = target;
    m_changeAction = [weak, action](TableRow& row) {
        auto receiver = weak.lock();
        auto* kind = dynamic_cast<Row*>(&row);
        if (receiver && kind) ((*receiver).*action)(*kind);
    };
}

template <class Target>
void TableRow::whenChangedCallTarget(const std::shared_ptr<Target>& target, void (Target::*action)()) {
    std::weak_ptr<Target> weak = target;
    m_changeTarget = target;
    m_changeAction = [weak, action](TableRow&) {
        if (auto receiver = weak.lock()) ((*receiver).*action)();
    };
}

template <class Cell>
std::shared_ptr<Cell> TableRow::reusedCell(platform::TableView& table, const std::string& identifier,
                                           const std::function<std::shared_ptr<Cell>()>& make) {
    auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(identifier));
    if (!cell) cell = make();
    m_cell = cell;
    return cell;
}

template <class Cell>
std::shared_ptr<Cell> TableRow::ownCell(const std::function<std::shared_ptr<Cell>()>& make) {
    auto cell = std::dynamic_pointer_cast<Cell>(m_cell);
    if (!cell) m_cell = cell = make();
    return cell;
}

template <class Row>
void TableRow::pointControlAt(platform::Control& control, unsigned events, void (Row::*handler)()) {
    control.removeTarget(nullptr);
    std::weak_ptr<TableRow> weak = weak_from_this();
    control.addTarget(
        this,
        [weak, handler](platform::Control&, const platform::Event*) {
            auto row = std::dynamic_pointer_cast<Row>(weak.lock());
            if (row) ((*row).*handler)();
        },
        events);
}

}  // namespace folivan
