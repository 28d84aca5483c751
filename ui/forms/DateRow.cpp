/*
 * Keeps an optional date, shows it in a cell and edits it in a panel laid over the parent
 * controller's view. A tap on the row toggles the panel, which is made at the first showing and
 * then reused. A pick updates the date, then the cell, then sends the report. m_pickerVisible
 * changes when a slide starts, not when it ends, so it tells where the panel is heading.
 */
#include "ui/forms/DateRow.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "ui/forms/DateCell.h"
#include "ui/forms/FormCellLayouts.h"

namespace folivan {

using namespace platform;

std::shared_ptr<DateRow> DateRow::rowWithTitle(std::string title, std::optional<Date> date) {
    auto row = std::make_shared<DateRow>();
    row->setTitle(std::move(title));
    row->setDate(date);
    return row;
}

DateRow::~DateRow() {
    // The screen also holds the panel, which would otherwise stay up after its row has gone.
    if (m_pickerView) m_pickerView->removeFromSuperview();
}

std::shared_ptr<ModTableCell> DateRow::getCell(TableView& table) {
    auto cell = std::dynamic_pointer_cast<DateCell>(table.dequeueReusableCell("DateCell"));
    if (!cell) cell = FormCellLayouts::loadFirst<DateCell>("DateCell", shared_from_this());
    // A reused cell may have served another row, so the owner, title and date are all set anew.
    cell->setOwner(std::static_pointer_cast<DateRow>(shared_from_this()));
    setCell(cell);
    cell->setTitle(m_title);
    cell->setDate(m_date);
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void DateRow::select() {
    deselect(true);
    if (m_pickerVisible)
        hideDatePicker();
    else
        showDatePicker();
}

void DateRow::makePanel(View& screen) {
    double height = screen.bounds().height(), width = screen.frame().width();
    m_pickerView = std::make_shared<View>(Rect(0, panelRise, width, height));
    // The picker takes the bottom 216 points: on a screen 524 high it starts at 308.
    m_datePicker = std::make_shared<DatePicker>(Rect(0, height - 216, width, 216));
    m_datePicker->setMode(DatePicker::Mode::Date);
    m_datePicker->setMinimumDate(Date::fromTimeIntervalSinceReferenceDate(0));
    // One day past the moment the panel is made; reopening the same panel does not move the limit.
    m_datePicker->setMaximumDate(
        Date::fromTimeIntervalSince1970(Date::now().timeIntervalSince1970() + 86400));
    pointControlAt(*m_datePicker, ValueChanged, &DateRow::dateChanged);
    if (m_date) m_datePicker->setDate(*m_date, false);
    m_pickerView->addSubview(m_datePicker);

    // The bar's top is panelRise above the bottom edge, so lowering the panel by panelRise puts
    // the bar and the picker just below the screen.
    auto bar = std::make_shared<View>(Rect(0, height - panelRise, width, 32));
    bar->setBackgroundColor(Color::lightGray());
    // The row owns the panel and so its buttons; a strong reference in their handlers would close
    // a ring.
    std::weak_ptr<DateRow> weak = std::static_pointer_cast<DateRow>(shared_from_this());
    auto button = [&bar, weak](const Rect& frame, const std::string& title, void (DateRow::*action)()) {
        auto made = Button::make(Button::Type::RoundedRect, frame);
        made->setTitle(localized(title), Normal);
        made->addTarget(
            nullptr,
            [weak, action](Control&, const Event*) {
                if (auto row = weak.lock()) ((*row).*action)();
            },
            TouchUpInside);
        bar->addSubview(made);
    };
    button({ 0, 0, 120, 32 }, "Unset", &DateRow::setDateToNil);
    button({ width - 120, 0, 120, 32 }, "Close", &DateRow::hideDatePicker);
    m_pickerView->addSubview(bar);
}

// A panel already up stays where it is; one still sliding away comes back up.
void DateRow::showDatePicker() {
    auto controller = parentController();
    auto screen = controller ? controller->view() : nullptr;
    if (!screen || m_pickerVisible) return;
    if (!m_pickerView) makePanel(*screen);
    screen->addSubview(m_pickerView);
    // Puts the panel at its lowered start, with the screen's present size, before the slide takes
    // it up by panelRise.
    m_pickerView->setFrame({ 0, panelRise, screen->frame().width(), screen->bounds().height() });
    auto panel = m_pickerView;
    Animation::animate(0.3, [panel] { panel->setFrame(panel->frame().offsetBy(0, -panelRise)); });
    m_pickerVisible = true;
}

void DateRow::hideDatePicker() {
    if (!m_pickerView || !m_pickerVisible) return;
    auto panel = m_pickerView;
    std::weak_ptr<DateRow> weak = std::static_pointer_cast<DateRow>(shared_from_this());
    Animation::animate(
        0.3, [panel] { panel->setFrame(panel->frame().offsetBy(0, panelRise)); },
        [weak, panel](bool) {
            auto row = weak.lock();
            // If the row was opened again during the slide the flag is true once more and the
            // panel stays; if the row is gone it is removed.
            if (!row || !row->m_pickerVisible) panel->removeFromSuperview();
        });
    m_pickerVisible = false;
}

void DateRow::showDateInCell() {
    // With no cell, or one of another type, the cast gives null and only the stored date changes.
    if (auto* shown = dynamic_cast<DateCell*>(cell().get())) shown->setDate(m_date);
}

void DateRow::dateChanged() {
    m_date = m_datePicker->date();
    showDateInCell();
    sendChange();
}

void DateRow::setDateToNil() {
    m_date.reset();
    showDateInCell();
    hideDatePicker();
    // Sent last, so a listener finds the date cleared and the panel already marked as hidden.
    sendChange();
}

}  // namespace folivan
