/*
 * Keeps a number beside the text of the inherited field. Setters and the start and end of editing
 * go through updateCell, which writes the number in the format that fits the field's state. Typed
 * text comes back through numberFromText, either when editing ends or when fvalue is asked during
 * editing.
 */
#include "ui/forms/FloatFieldRow.h"

#include <charconv>
#include <cmath>

#include "platform/foundation/Format.h"

namespace folivan {

using namespace platform;

std::shared_ptr<FloatFieldRow> FloatFieldRow::rowWithLabel(std::string label) {
    auto row = std::make_shared<FloatFieldRow>();
    row->setLabel(std::move(label));
    row->setKeyboardType(KeyboardType::NumbersAndPunctuation);
    row->setValue("");
    return row;
}

double FloatFieldRow::numberFromText(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string::npos) return 0;
    const char* first = text.data() + start;
    // from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
    if (*first == '+') ++first;
    double number = 0;
    // Parsing stops at the first character that doesn't fit: "12.5 kg" gives 12.5 and, as fixed
    // excludes exponents, "1e5" gives 1.
    auto [end, error] = std::from_chars(first, text.data() + text.size(), number, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan", which count as no number here, as does a value out of
    // range.
    return error == std::errc() && std::isfinite(number) ? number : 0;
}

double FloatFieldRow::fvalue() {
    if (TextField* f = field(); f && f->isEditing()) m_fvalue = numberFromText(f->text());
    return m_fvalue;
}

void FloatFieldRow::setFvalue(double value) {
    m_fvalue = value;
    if (cell()) updateCell();
}

void FloatFieldRow::setUnit(std::string unit) {
    m_unit = std::move(unit);
    if (cell()) updateCell();
}

void FloatFieldRow::updateCell() {
    TextField* f = field();
    if (!f) return;
    f->setText(f->isFirstResponder() ? format(m_editFormat, m_fvalue)
                                     : format(m_unitFormat, m_fvalue, m_unit));
}

std::shared_ptr<ModTableCell> FloatFieldRow::getCell(TableView& table) {
    auto made = TextFieldRow::getCell(table);
    updateCell();
    return made;
}

void FloatFieldRow::textFieldDidBeginEditing(TextField&) {
    updateCell();
    reportFocus();
}

void FloatFieldRow::textFieldDidEndEditing(TextField& field) {
    // The typed text is stored before updateCell overwrites the field with the formatted number.
    setValue(field.text());
    m_fvalue = numberFromText(field.text());
    updateCell();
    sendChange();
}

}  // namespace folivan
