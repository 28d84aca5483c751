/*
 * Answers a table's questions from a list of sections and rows and resizes the table around the
 * keyboard. viewDidLoad has the screen build its sections, then setPaths hands them and their rows
 * the table, their position and a weak link back here. A question about a row or section is then
 * passed to the object at that index, with a neutral answer when nothing is there. Keyboard
 * notifications, heard between viewWillAppear and viewWillDisappear, change m_keyboardHeight, and
 * updateLayout turns that into the table's frame. Code that replaces the sections later must call
 * setPaths again.
 */
#include "ui/forms/TableController.h"

#include <algorithm>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/forms/BackgroundImage.h"

namespace folivan {

using namespace platform;

// The observers capture a bare this, so none may outlive the controller, even if viewWillDisappear
// was not called.
TableController::~TableController() { NotificationCenter::defaultCenter().removeObserver(this); }

// Both pointers share ownership with the controller and merely point at another of its bases.
// shared_from_this needs an owning shared_ptr to exist already, so this cannot run in a
// constructor.
void TableController::connectTable(TableView& table) {
    auto self = shared_from_this();
    table.setDataSource(std::shared_ptr<TableViewDataSource>(self, static_cast<TableViewDataSource*>(this)));
    table.setDelegate(std::shared_ptr<TableViewDelegate>(self, static_cast<TableViewDelegate*>(this)));
}

void TableController::loadView() {
    ViewController::loadView();
    m_table = std::make_shared<TableView>(ViewController::view()->bounds(), TableView::Style::Grouped);
    m_table->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    connectTable(*m_table);
    ViewController::view()->addSubview(m_table);
}

void TableController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto navigation = ViewController::navigationController()) {
        navigation->navigationBar().setBarStyle(BarStyle::Black);
        navigation->toolbar().setBarStyle(BarStyle::Black);
    }
    // Order matters: setPaths numbers the sections that buildTableContents has just assigned, and
    // a row without a path cannot deselect itself.
    buildTableContents();
    setPaths();
    updateBackground();
    if (m_table) {
        m_table->setSeparatorStyle(TableView::SeparatorStyle::SingleLineEtched);
        m_table->setSeparatorColor(Color::lightGray());
    }
}

void TableController::viewDidUnload() {
    m_table = nullptr;
    // m_table is null by now, so this clears the table links of sections and rows; the sections
    // themselves stay.
    setPaths();
    ViewController::viewDidUnload();
}

void TableController::setPaths() {
    std::weak_ptr<TableControllerProtocol> self = std::shared_ptr<TableControllerProtocol>(
        shared_from_this(), static_cast<TableControllerProtocol*>(this));
    for (size_t i = 0; i < m_tableSections.size(); ++i) {
        auto& section = m_tableSections[i];
        section->setTable(m_table);
        section->setSectionIndex(static_cast<int>(i));
        section->setRowPathsAndParent(self);
    }
}

void TableController::updateBackground() {
    if (m_noBackgroundImage || !m_table) return;
    m_table->setBackgroundView(
        std::make_shared<ImageView>(kes_background_image_for_orientation(interfaceOrientation())));
}

void TableController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
    ViewController::didRotateFromInterfaceOrientation(from);
    updateBackground();
}

void TableController::viewWillAppear(bool animated) {
    // A keyboard that closed while the screen was away went unheard, since viewWillDisappear
    // removes the observers; the old height would leave the table too short.
    if (m_keyboardHeight != 0) {
        m_keyboardHeight = 0;
        updateLayout();
    }
    ViewController::viewWillAppear(animated);
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, KeyboardDidShowNotification, nullptr,
                       [this](const Notification& n) { keyboardDidShow(n); });
    center.addObserver(this, KeyboardDidHideNotification, nullptr,
                       [this](const Notification& n) { keyboardDidHide(n); });
    center.addObserver(this, KeyboardWillShowNotification, nullptr,
                       [this](const Notification& n) { keyboardWillShow(n); });
    center.addObserver(this, KeyboardWillHideNotification, nullptr,
                       [this](const Notification& n) { keyboardWillHide(n); });
}

void TableController::viewWillDisappear(bool animated) {
    NotificationCenter::defaultCenter().removeObserver(this);
    ViewController::viewWillDisappear(animated);
}

void TableController::keyboardWillShow(const Notification& notification) {
    bool tablet = DeviceProfile::current().idiom == DeviceProfile::Idiom::Tablet;
    // On a tablet the height stays 0, so the table keeps its full height and just the scroll below
    // applies.
    m_keyboardHeight = tablet ? 0 : Keyboard::endFrame(notification).height();
    updateLayout();
    // Text rows report their path through setRowWithFocus. The table is fitted first, so that the
    // row is centred in what the keyboard leaves free.
    if (m_rowWithFocus && m_table)
        m_table->scrollToRow(*m_rowWithFocus, TableView::ScrollPosition::Middle, true);
}

void TableController::keyboardWillHide(const Notification&) {
    m_keyboardHeight = 0;
    updateLayout();
}

// The keyboard covers the bottom K points of the key window; the table gives up what of its height lies
// under the keyboard, except what a bottom bar already covers.
void TableController::updateLayout() {
    if (!m_table || !isViewLoaded()) return;
    auto screenView = ViewController::view();
    Rect frame = screenView->frame();
    Window* window = Application::shared().keyWindow();
    View* parentView = screenView->superview();
    // frame is in the superview's coordinates, so the superview has to convert it.
    Rect inWindow = window && parentView ? parentView->convertRect(frame, window) : Rect();
    double bottom = inWindow.maxY();
    double keyboardTop = (window ? window->bounds().height() : 0) - m_keyboardHeight;
    double covered = bottom - keyboardTop;
    double height = frame.height();
    // Example: in a window 480 high with a keyboard of 216, keyboardTop is 264. A view 416 high
    // that ends at 480 has 216 covered, so the table gets 416 + 0 - 216 = 200. A view that ends
    // above 264 has a negative covered and keeps its full height.
    if (m_keyboardHeight > 0 && covered > m_bottomBarHeight)
        height = frame.height() + m_bottomBarHeight - covered;
    // The closure holds its own reference, so the table it resizes stays alive even if
    // viewDidUnload clears m_table.
    auto table = m_table;
    Rect target(0, 0, frame.width(), std::max(0.0, height));
    Animation::animate(
        0.3, [table, target] { table->setFrame(target); }, {}, Animation::BeginFromCurrentState);
}

std::shared_ptr<TableSection> TableController::section(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_tableSections.size()
               ? m_tableSections[static_cast<size_t>(index)]
               : nullptr;
}

std::shared_ptr<TableRow> TableController::row(const IndexPath& path) const {
    auto s = section(path.section);
    return s ? s->objectAtIndex(path.row) : nullptr;
}

int TableController::numberOfRows(TableView&, int index) {
    auto s = section(index);
    return s ? s->rowCount() : 0;
}

std::shared_ptr<TableViewCell> TableController::cellForRow(TableView& table, const IndexPath& path) {
    auto r = row(path);
    return r ? r->getCell(table) : nullptr;
}

std::optional<std::string> TableController::titleForFooter(TableView&, int index) {
    auto s = section(index);
    return s && s->footer() ? s->footer()->title() : std::nullopt;
}

double TableController::heightForRow(TableView&, const IndexPath& path) {
    auto r = row(path);
    return r ? r->getCellHeight() : 44;
}

double TableController::heightForHeader(TableView&, int index) {
    auto s = section(index);
    return s && s->header() ? s->header()->height() : 0;
}

double TableController::heightForFooter(TableView&, int index) {
    auto s = section(index);
    return s && s->footer() ? s->footer()->height() : 0;
}

std::shared_ptr<View> TableController::viewForHeader(TableView& table, int index) {
    auto s = section(index);
    return s && s->header() ? s->header()->viewFor(table) : nullptr;
}

std::shared_ptr<View> TableController::viewForFooter(TableView& table, int index) {
    auto s = section(index);
    return s && s->footer() ? s->footer()->viewFor(table) : nullptr;
}

std::optional<IndexPath> TableController::willSelectRow(TableView&, const IndexPath& path) {
    auto r = row(path);
    // allowsSelection can do more than answer: a text row puts the focus in its field and returns
    // false, so a tap starts editing without selecting the row.
    return r && r->allowsSelection() ? std::optional(path) : std::nullopt;
}

void TableController::didSelectRow(TableView&, const IndexPath& path) {
    if (auto r = row(path)) r->select();
}

}  // namespace folivan
