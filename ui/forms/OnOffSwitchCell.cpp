/*
 * Keeps a row's on/off value in step with the switch in its cell. The value lives in the row, and
 * each getCell writes it into the switch without animation. Touches come back through valueChanged
 * and row taps through select; both store the new value before sendChange, so a handler reading
 * isOn() sees it.
 */
#include "ui/forms/OnOffSwitchCell.h"

#include "ui/forms/FormTags.h"

namespace folivan {

using namespace platform;

std::shared_ptr<OnOffSwitchCell> OnOffSwitchCell::cellWithLabel(std::string label) {
    auto row = std::make_shared<OnOffSwitchCell>();
    row->setLabel(std::move(label));
    return row;
}

std::shared_ptr<ModTableCell> OnOffSwitchCell::getCell(TableView& table) {
    auto cell = reusedCell<ModTableCell>(table, "OnOffCellIdentifier", [] {
        auto made = std::make_shared<ModTableCell>(ModTableCell::Style::Value1, "OnOffCellIdentifier");
        styleCaption(*made->textLabel(), 8);
        auto control = std::make_shared<Switch>();
        control->setTag(controlTag);
        control->setTintColor(Color::gray());
        made->setAccessoryView(control);
        return made;
    });
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    cell->textLabel()->setText(m_label);
    cell->setBackgroundColor(m_backgroundColor.value_or(Color::clear()));
    // shownSwitch searches cell(), so the row must already hold its cell here.
    Switch* control = shownSwitch();
    control->setOn(m_isOn, false);
    cell->textLabel()->setBackgroundColor(Color::clear());
    pointControlAt(*control, TouchUpInside, &OnOffSwitchCell::valueChanged);
    return cell;
}

Switch* OnOffSwitchCell::shownSwitch() const {
    return cell() ? dynamic_cast<Switch*>(cell()->viewWithTag(controlTag)) : nullptr;
}

void OnOffSwitchCell::valueChanged() {
    if (Switch* control = shownSwitch()) m_isOn = control->isOn();
    sendChange();
}

void OnOffSwitchCell::select() {
    Switch* control = shownSwitch();
    // The shown switch wins over the stored value: if it shows on, m_isOn becomes false.
    m_isOn = !(control ? control->isOn() : m_isOn);
    if (control) control->setOn(m_isOn, true);
    deselect(true);
    sendChange();
}

// Sends no change, unlike a touch or tap.
void OnOffSwitchCell::setIsOn(bool on) {
    if (Switch* control = shownSwitch()) control->setOn(on, true);
    m_isOn = on;
}

}  // namespace folivan
