#pragma once
// The cell of a text row, from the layout "TextFieldCell": a caption label and the text field. It
// refers back to its row weakly and lets the row know when the table takes it away. Main thread only.

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "ui/forms/ModTableCell.h"

namespace folivan {

class TextFieldRow;

class TextCell : public ModTableCell {
public:
    using ModTableCell::ModTableCell;

    const std::shared_ptr<platform::Label>& label() const { return m_label; }
    void setLabel(std::shared_ptr<platform::Label> label) { m_label = std::move(label); }
    const std::shared_ptr<platform::TextField>& field() const { return m_field; }
    void setField(std::shared_ptr<platform::TextField> field) { m_field = std::move(field); }
    std::shared_ptr<TextFieldRow> owner() const { return m_owner.lock(); }
    void setOwner(std::weak_ptr<TextFieldRow> owner) { m_owner = std::move(owner); }

    // The label, then the field, then the cell give up the keyboard focus.
    bool resignFirstResponder() override;
    void didMoveToSuperview() override;
    std::string typeName() const override { return "TextCell"; }

private:
    std::shared_ptr<platform::Label> m_label;
    std::shared_ptr<platform::TextField> m_field;
    std::weak_ptr<TextFieldRow> m_owner;
};

}  // namespace folivan
