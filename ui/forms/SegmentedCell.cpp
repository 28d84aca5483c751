/*
 * Shows a caption beside a segmented control and keeps the chosen index in the row. Each getCell
 * rebuilds the segments from the options and flags, then selects the stored index; a touch copies
 * the control's index back and reports it. Both paths end in the colour hook, so a subclass can
 * restyle after either.
 */
#include "ui/forms/SegmentedCell.h"

#include "ui/forms/FormTags.h"

namespace folivan {

using namespace platform;

std::shared_ptr<SegmentedCell> SegmentedCell::cellWithLabel(std::string label, std::vector<std::string> items,
                                                            std::optional<std::vector<bool>> enabled) {
    auto row = std::make_shared<SegmentedCell>();
    row->setLabel(std::move(label));
    row->setOptions(std::move(items));
    row->setEnabled(std::move(enabled));
    return row;
}

std::shared_ptr<ModTableCell> SegmentedCell::getCell(TableView& table) {
    auto cell = reusedCell<ModTableCell>(table, "SegmentedCellIdentifier", [] {
        auto made = std::make_shared<ModTableCell>(ModTableCell::Style::Value1, "SegmentedCellIdentifier");
        auto caption = std::make_shared<Label>(Rect(11, 4, 94, 35));
        styleCaption(*caption, 8);
        caption->setTextColor(Color::white());
        made->contentView().addSubview(caption);
        auto control = std::make_shared<SegmentedControl>();
        control->setTag(controlTag);
        control->setStyle(SegmentedControl::Style::Bar);
        control->setTintColor(Color::gray());
        double x = caption->frame().width();
        // In a cell 320 wide the control starts at 94 and is 320 - 94 - 11 = 215 wide, ending 11
        // short of the right edge. The flexible width keeps that margin when the cell is resized.
        control->setFrame({ x, 8, made->bounds().width() - x - 11, 28 });
        control->setAutoresizingMask(View::FlexibleWidth);
        made->contentView().addSubview(control);
        return made;
    });
    auto* caption = dynamic_cast<Label*>(cell->viewWithTag(labelTag));
    caption->setText(m_label);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    caption->setBackgroundColor(Color::clear());
    SegmentedControl* control = shownControl();
    fill(*control);
    cell->setBackgroundColor(m_backgroundColor.value_or(Color::clear()));
    pointControlAt(*control, ValueChanged, &SegmentedCell::valueChanged);
    return cell;
}

void SegmentedCell::fill(SegmentedControl& control) {
    // A reused cell may still hold another row's segments.
    control.removeAllSegments();
    control.setApportionsSegmentWidthsByContent(false);
    for (size_t i = 0; i < m_options.size(); ++i) {
        control.insertSegment(m_options[i], i, false);
        if (!m_enabled) continue;
        // An option without a flag counts as disabled: with three options and the single flag
        // true, only the first can be chosen.
        bool on = i < m_enabled->size() && (*m_enabled)[i];
        control.setEnabled(on, i);
        if (!on) control.segment(i)->setTintColor(Color::white(1.0, 0.5));
    }
    // The unsigned cast turns a negative value into a huge one, so one test catches both ends.
    // With three options, 5 and -1 both become 2; with no options the value becomes -1.
    if (static_cast<unsigned>(m_value) >= m_options.size()) m_value = static_cast<int>(m_options.size()) - 1;
    control.setSelectedSegmentIndex(m_value);
    updateSelectionColor();
}

SegmentedControl* SegmentedCell::shownControl() const {
    return cell() ? dynamic_cast<SegmentedControl*>(cell()->viewWithTag(controlTag)) : nullptr;
}

void SegmentedCell::valueChanged() {
    if (SegmentedControl* control = shownControl()) m_value = control->selectedSegmentIndex();
    updateSelectionColor();
    sendChange();
}

// Reports nothing through sendChange; that is left to valueChanged.
void SegmentedCell::setValue(int value) {
    m_value = value;
    SegmentedControl* control = shownControl();
    if (!control) return;
    control->setSelectedSegmentIndex(value);
    control->setNeedsDisplay();
    updateSelectionColor();
}

}  // namespace folivan
