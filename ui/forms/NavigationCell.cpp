/*
 * Shows an optional image and a label with an arrow, and answers a tap by reporting it or by
 * opening a screen. getCell splits its work: the block styles a newly made cell, while the lines
 * after it write what differs between rows sharing the identifier.
 */
#include "ui/forms/NavigationCell.h"

#include "platform/ui/BundleImage.h"
#include "platform/ui/DisclosureArrowView.h"
#include "ui/forms/ScreenMaker.h"

namespace folivan {

using namespace platform;

std::shared_ptr<NavigationCell> NavigationCell::cellWithImage(std::optional<std::string> imageName,
                                                              std::string label, int tag) {
    auto row = std::make_shared<NavigationCell>();
    row->setTag(tag);
    row->setLabel(std::move(label));
    row->setImageName(std::move(imageName));
    return row;
}

std::shared_ptr<ModTableCell> NavigationCell::getCell(TableView& table) {
    auto cell = reusedCell<ModTableCell>(table, "NavigationCell", [] {
        auto made = std::make_shared<ModTableCell>(ModTableCell::Style::Default, "NavigationCell");
        made->textLabel()->setFont(Font::systemFont(17));
        made->textLabel()->setAdjustsFontSizeToFitWidth(true);
        made->textLabel()->setMinimumFontSize(11);
        made->textLabel()->setBackgroundColor(Color::clear());
        made->imageView().setBackgroundColor(Color::clear());
        made->setAccessoryView(DisclosureArrowView::make(Color::white()));
        return made;
    });
    // A row without an image name sets null, which clears the image a reused cell may still hold.
    cell->imageView().setImage(m_imageName ? BundleImage::named(*m_imageName) : nullptr);
    cell->textLabel()->setText(m_label);
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    cell->setNeedsLayout();
    return cell;
}

void NavigationCell::select() {
    // The highlight is removed first, before a handler or a new screen takes over.
    deselect(true);
    // A change target takes precedence: when there is one, no screen is pushed even if a class is
    // set. With neither, the tap only deselects the row.
    if (hasChangeTarget()) {
        sendChange();
        return;
    }
    if (m_viewControllerClass) pushScreen(*this, makeScreen(*m_viewControllerClass));
}

}  // namespace folivan
