#pragma once
// The table cell of the whole system: white text, light grey detail, a black background view where it
// has one, clear content. Rows configure it; tables own it while it shows. Main thread only.

#include <string>

#include "platform/ui/TableViewCell.h"

namespace folivan {

class ModTableCell : public platform::TableViewCell {
public:
    explicit ModTableCell(Style style = Style::Default, std::string reuseIdentifier = {});
    std::string typeName() const override { return "ModTableCell"; }
};

}  // namespace folivan
