/*
 * Applies the shared colours once, at construction, so a row that wants others sets them
 * afterwards.
 */
#include "ui/forms/ModTableCell.h"

namespace folivan {

using platform::Color;

ModTableCell::ModTableCell(Style style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    textLabel()->setTextColor(Color::white());
    // Not every cell style has a detail label, hence the test.
    if (detailTextLabel()) detailTextLabel()->setTextColor(Color::lightGray());
    if (backgroundView()) backgroundView()->setBackgroundColor(Color::black());
    contentView().setBackgroundColor(Color::clear());
    setBackgroundColor(Color::clear());
}

}  // namespace folivan
