/*
 * Builds the cell of a slider row and keeps the row's value in step with the slider. getCell finds
 * or makes the cell, fills it from the row and points the slider's event at valueChanged, which
 * stores the new position and passes the change on. setValue goes the other way, from code to
 * slider, without calling sendChange.
 */
#include "ui/forms/SliderCell.h"

#include "ui/forms/FormTags.h"

namespace folivan {

using namespace platform;

std::shared_ptr<SliderCell> SliderCell::cellWithLabel(std::string label) {
    auto row = std::make_shared<SliderCell>();
    row->setLabel(std::move(label));
    return row;
}

std::shared_ptr<ModTableCell> SliderCell::getCell(TableView& table) {
    auto cell = reusedCell<ModTableCell>(table, "SliderCellIdentifier", [] {
        auto made = std::make_shared<ModTableCell>(ModTableCell::Style::Value1, "SliderCellIdentifier");
        auto caption = std::make_shared<Label>(Rect(11, 4, 174, 35));
        styleCaption(*caption, 8);
        caption->setTextColor(Color::white());
        made->contentView().addSubview(caption);
        auto slider = std::make_shared<Slider>();
        slider->setTag(controlTag);
        double width = slider->bounds().width();
        // Puts the right edge at x = 290 whatever the slider's own width: a width of 118 gives x =
        // 172.
        slider->setFrame({ 290 - width, 8, width, 28 });
        made->contentView().addSubview(slider);
        return made;
    });
    auto* caption = dynamic_cast<Label*>(cell->viewWithTag(labelTag));
    caption->setBackgroundColor(Color::clear());
    caption->setText(m_label);
    // Must follow reusedCell, which has stored the cell that shownSlider searches.
    Slider* slider = shownSlider();
    // Not animated, so a reused cell does not slide over from another row's value.
    slider->setValue(m_value, false);
    pointControlAt(*slider, ValueChanged, &SliderCell::valueChanged);
    return cell;
}

Slider* SliderCell::shownSlider() const {
    return cell() ? dynamic_cast<Slider*>(cell()->viewWithTag(controlTag)) : nullptr;
}

void SliderCell::valueChanged() {
    if (Slider* slider = shownSlider()) m_value = static_cast<float>(slider->value());
    sendChange();
}

void SliderCell::setValue(double value) {
    if (Slider* slider = shownSlider()) slider->setValue(value, true);
    m_value = value;
}

}  // namespace folivan
