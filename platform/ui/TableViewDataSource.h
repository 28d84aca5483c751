#pragma once
// What a table asks of the screen that fills it: the sections, their rows and each row's cell, and the
// plain titles of headers and footers (none by default). Answered on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/IndexPath.h"

namespace platform {

class TableView;
class TableViewCell;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView& table, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int) { return std::nullopt; }
};

}  // namespace platform
