/*
 * Keeps the text of a form row in m_value while a reusable cell shows and edits it. getCell loads
 * the row's state into the cell and makes the row the field's delegate, so the start, the end and
 * the return key of an edit come back here. The end of editing stores the text and sends the
 * change; the return key also moves the focus to next(), if there is one.
 */
#include "ui/forms/TextFieldRow.h"

#include "platform/foundation/Console.h"
#include "ui/forms/FormCellLayouts.h"
#include "ui/forms/TextCell.h"

namespace folivan {

using namespace platform;

std::shared_ptr<TextFieldRow> TextFieldRow::rowWithLabel(std::string label) {
    auto row = std::make_shared<TextFieldRow>();
    row->setLabel(std::move(label));
    return row;
}

TextCell* TextFieldRow::textCell() const { return dynamic_cast<TextCell*>(cell().get()); }

TextField* TextFieldRow::field() const {
    TextCell* cell = textCell();
    return cell ? cell->field().get() : nullptr;
}

std::shared_ptr<ModTableCell> TextFieldRow::getCell(TableView& table) {
    auto cell = std::dynamic_pointer_cast<TextCell>(table.dequeueReusableCell("TextFieldCell"));
    if (!cell) cell = FormCellLayouts::loadFirst<TextCell>("TextFieldCell", shared_from_this());
    auto self = std::static_pointer_cast<TextFieldRow>(shared_from_this());
    cell->setOwner(self);
    TextField& field = *cell->field();
    field.setDelegate(std::static_pointer_cast<TextFieldDelegate>(self));
    setCell(cell);
    // A dequeued cell may still carry another row's settings, so these are set every time, even
    // where the row has defaults.
    cell->label()->setText(m_label);
    field.setPlaceholder(m_placeHolderText);
    field.setPlaceholderColor(Color::lightGray());
    field.setKeyboardType(m_keyboardType);
    field.setAutocapitalizationType(m_autoCapitalization);
    field.setSecureTextEntry(m_secure);
    field.setText(m_value);
    field.setBackgroundColor(Color::clear());
    cell->setBackgroundColor(Color::clear());
    field.setEnabled(!m_disabled);
    field.setTextColor(m_disabled ? Color::gray() : Color::white());
    return cell;
}

std::string TextFieldRow::value() {
    // Text still being typed has not reached m_value: with "a" stored and "ab" in the field, this
    // stores and returns "ab", without sending a change.
    if (TextField* f = field(); f && f->isEditing()) setValue(f->text());
    return m_value;
}

void TextFieldRow::setValue(std::string value) {
    m_value = std::move(value);
    if (TextField* f = field()) f->setText(m_value);
}

bool TextFieldRow::allowsSelection() {
    if (TextField* f = field()) f->becomeFirstResponder();
    return false;
}

void TextFieldRow::reportFocus() {
    auto controller = parentController();
    if (controller && controller->answersSetRowWithFocus()) controller->setRowWithFocus(path());
}

void TextFieldRow::becomeFirstResponder() {
    // Reported before the focus moves, so that keyboardWillShow scrolls to this row and not to the
    // one before.
    reportFocus();
    if (TextField* f = field()) f->becomeFirstResponder();
}

void TextFieldRow::resignFirstResponder() {
    if (TextField* f = field()) f->resignFirstResponder();
}

void TextFieldRow::textFieldDidBeginEditing(TextField&) {
    reportFocus();
    Console::write("Open keyboard!");
}

void TextFieldRow::textFieldDidEndEditing(TextField& field) {
    // Reads the field passed in, since field() is null once the row has let go of its cell.
    m_value = field.text();
    sendChange();
    Console::write("Close keyboard!");
}

bool TextFieldRow::textFieldShouldReturn(TextField& field) {
    // Ending the edit can run the change handler, which may drop this row.
    auto keep = shared_from_this();
    auto list = table();
    Point before = list ? list->contentOffset() : Point{};
    field.resignFirstResponder();
    if (auto following = next()) {
        // Undoes any scroll that came with the lost focus, so the next row takes over from where
        // the table stood.
        if (list) list->setContentOffset(before, false);
        following->becomeFirstResponder();
    } else if (list) {
        // Glide from where the table stood to where it went once the keyboard left.
        Point after = list->contentOffset();
        list->setContentOffset(before, false);
        list->setContentOffset(after, true);
    }
    return true;
}

}  // namespace folivan
