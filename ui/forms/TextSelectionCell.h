#pragma once
// The cell of a selection row, from the layout "TextSelectionCell": a caption and the value (or the
// placeholder in grey). A caption shorter than its column lends the rest to the value. It refers back to
// its row weakly and lets it know when the table takes it away. Main thread only.

#include <memory>

#include "platform/ui/Label.h"
#include "ui/forms/ModTableCell.h"

namespace folivan {

class TextSelectionRow;

class TextSelectionCell : public ModTableCell {
public:
    using ModTableCell::ModTableCell;
    // Between the caption's text and the value.
    static constexpr double valueGap = 5;

    const std::shared_ptr<platform::Label>& label() const { return m_label; }
    void setLabel(std::shared_ptr<platform::Label> label) { m_label = std::move(label); }
    const std::shared_ptr<platform::Label>& value() const { return m_value; }
    void setValue(std::shared_ptr<platform::Label> value) { m_value = std::move(value); }
    std::shared_ptr<TextSelectionRow> owner() const { return m_owner.lock(); }
    void setOwner(std::weak_ptr<TextSelectionRow> owner) { m_owner = std::move(owner); }

    void didMoveToSuperview() override;
    void layoutSubviews() override;
    std::string typeName() const override { return "TextSelectionCell"; }

private:
    std::shared_ptr<platform::Label> m_label;
    std::shared_ptr<platform::Label> m_value;
    std::weak_ptr<TextSelectionRow> m_owner;
};

}  // namespace folivan
