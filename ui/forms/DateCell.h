#pragma once
// The cell of a date row, from the layout "DateCell": the title and the date in the long style, or
// "Date not set". It refers back to its row weakly. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/ui/Label.h"
#include "ui/forms/ModTableCell.h"

namespace folivan {

class DateRow;

class DateCell : public ModTableCell {
public:
    using ModTableCell::ModTableCell;

    void setTitle(const std::string& title);
    void setDate(const std::optional<platform::Date>& date);

    const std::shared_ptr<platform::Label>& titleLabel() const { return m_titleLabel; }
    void setTitleLabel(std::shared_ptr<platform::Label> label) { m_titleLabel = std::move(label); }
    const std::shared_ptr<platform::Label>& dateLabel() const { return m_dateLabel; }
    void setDateLabel(std::shared_ptr<platform::Label> label) { m_dateLabel = std::move(label); }
    std::shared_ptr<DateRow> owner() const { return m_owner.lock(); }
    void setOwner(std::weak_ptr<DateRow> owner) { m_owner = std::move(owner); }

    void didMoveToSuperview() override;
    std::string typeName() const override { return "DateCell"; }

private:
    std::shared_ptr<platform::Label> m_titleLabel;
    std::shared_ptr<platform::Label> m_dateLabel;
    std::weak_ptr<DateRow> m_owner;
};

}  // namespace folivan
