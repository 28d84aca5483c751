#pragma once
// A form row that edits a line of text in its cell's field. When its field begins editing it tells the
// screen, which keeps it in view above the keyboard; the return key hands the focus to the next row or
// closes the keyboard with a smooth scroll; the value is reported when editing ends. A secure row's text
// is shown only as bullets and never logged. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "ui/forms/TableRow.h"

namespace folivan {

class TextCell;

class TextFieldRow : public TableRow, public platform::TextFieldDelegate {
public:
    static std::shared_ptr<TextFieldRow> rowWithLabel(std::string label);

    const std::string& label() const { return m_label; }
    void setLabel(std::string label) { m_label = std::move(label); }
    const std::string& placeHolderText() const { return m_placeHolderText; }
    void setPlaceHolderText(std::string text) { m_placeHolderText = std::move(text); }
    platform::KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(platform::KeyboardType type) { m_keyboardType = type; }
    platform::AutocapitalizationType autoCapitalization() const { return m_autoCapitalization; }
    void setAutoCapitalization(platform::AutocapitalizationType type) { m_autoCapitalization = type; }
    bool secure() const { return m_secure; }
    void setSecure(bool secure) { m_secure = secure; }
    bool disabled() const { return m_disabled; }
    void setDisabled(bool disabled) { m_disabled = disabled; }
    // While the field is being edited, the text typed so far.
    std::string value();
    void setValue(std::string value);

    // The row's cell as the text cell it is, or nullptr.
    TextCell* textCell() const;

    std::shared_ptr<ModTableCell> getCell(platform::TableView& table) override;
    // Puts the cursor in the field; the row itself is never highlighted.
    bool allowsSelection() override;
    void becomeFirstResponder() override;
    // Ends the editing of the field, which keeps what was typed.
    void resignFirstResponder();

    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

protected:
    void reportFocus();
    platform::TextField* field() const;

private:
    std::string m_label;
    std::string m_placeHolderText;
    platform::KeyboardType m_keyboardType{ platform::KeyboardType::Default };
    platform::AutocapitalizationType m_autoCapitalization{ platform::AutocapitalizationType::Words };
    bool m_secure{ false };
    std::string m_value;
    bool m_disabled{ false };
};

}  // namespace folivan
