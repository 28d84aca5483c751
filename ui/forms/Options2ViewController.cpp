/*
 * Shows options in a table with one help label below it, both driven by the chosen index. Options,
 * help texts and selection are read each time the screen appears, so they are set before it is
 * pushed. A tap stores the index, tells the delegate, then refreshes the check marks and the help.
 */
#include "ui/forms/Options2ViewController.h"

#include "platform/ui/NavigationController.h"
#include "ui/forms/OptionsViewController.h"

namespace folivan {

using namespace platform;

Options2ViewController::Options2ViewController()
    : m_table(std::make_shared<TableView>(Rect(0, 0, 320, 230), TableView::Style::Grouped)),
      m_helpLabel(std::make_shared<Label>(Rect(16, 240, 288, 165))) {
    m_helpLabel->setNumberOfLines(8);
    m_helpLabel->setLineBreakMode(LineBreakMode::WordWrap);
    m_helpLabel->setAdjustsFontSizeToFitWidth(true);
}

void Options2ViewController::loadView() {
    ViewController::loadView();
    // Needs a shared_ptr to own the screen already, so this cannot move to the constructor. The
    // aliasing pointers below share that ownership; a fresh shared_ptr from this would delete the
    // screen twice.
    auto self = shared_from_this();
    m_table->setDataSource(
        std::shared_ptr<TableViewDataSource>(self, static_cast<TableViewDataSource*>(this)));
    m_table->setDelegate(std::shared_ptr<TableViewDelegate>(self, static_cast<TableViewDelegate*>(this)));
    view()->addSubview(m_table);
    view()->addSubview(m_helpLabel);
}

void Options2ViewController::showHelp() {
    // With two help texts, index 2 or -1 keeps the label's current text.
    if (m_selected >= 0 && static_cast<size_t>(m_selected) < m_helpTexts.size())
        m_helpLabel->setText(m_helpTexts[static_cast<size_t>(m_selected)]);
}

void Options2ViewController::viewWillAppear(bool animated) {
    showHelp();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(BarStyle::Default);
        navigation->navigationBar().setTranslucent(false);
        navigation->setNavigationBarHidden(false, true);
    }
    ViewController::viewWillAppear(animated);
    m_table->reloadData();
}

std::shared_ptr<TableViewCell> Options2ViewController::cellForRow(TableView& table, const IndexPath& path) {
    return OptionsViewController::optionCell(table, m_options[static_cast<size_t>(path.row)],
                                             path.row == m_selected, true);
}

void Options2ViewController::didSelectRow(TableView&, const IndexPath& path) {
    // Set before the reload, because cellForRow compares each row with it.
    m_selected = path.row;
    if (auto delegate = m_delegate.lock())
        delegate->optionsController(*this, path.row, m_options[static_cast<size_t>(path.row)]);
    m_table->reloadData();
    showHelp();
}

}  // namespace folivan
