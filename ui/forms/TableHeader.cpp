/*
 * Measures a section's title and draws it as a wrapping label. The table controller asks for
 * height and viewFor separately; view sizes its label with the same height(), so the two agree.
 */
#include "ui/forms/TableHeader.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace folivan {

using namespace platform;

std::shared_ptr<TableHeader> TableHeader::headerWithTitle(std::optional<std::string> title) {
    auto header = std::make_shared<TableHeader>();
    header->setTitle(std::move(title));
    return header;
}

// Measured in the bold font although the label draws in the regular one, so a title gets a little room
// to spare.
double TableHeader::height() {
    // No title takes no room, whereas an empty one still gets the 11 points.
    if (!m_title) return 0;
    return Font::boldSystemFont(17).sizeOfText(*m_title, { 280, 640 }, LineBreakMode::WordWrap, 0).height +
           11;
}

std::shared_ptr<View> TableHeader::view() {
    auto label = std::make_shared<Label>(Rect(20, 0, 300, height()));
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setNumberOfLines(0);
    label->setFont(Font::systemFont(17));
    label->setText(m_title.value_or(""));
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

std::shared_ptr<View> TableHeader::viewFor(const TableView& table) {
    auto shown = view();
    if (!shown) return shown;
    Rect f = shown->frame();
    // A table 480 wide gives extra 160, so a label of 300 grows to 460; a table under 320 does not
    // shrink it.
    double extra = std::max(0.0, table.bounds().width() - 320);
    shown->setFrame({ f.x(), f.y(), f.width() + extra, f.height() });
    shown->setAutoresizingMask(View::FlexibleWidth);
    return shown;
}

}  // namespace folivan
