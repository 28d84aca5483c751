/*
 * Builds the table from one flat list of buttons, m_buttons, in which each entry carries a text, a
 * group number, a pointer to a member function and that function's argument. reload() fills the
 * list; the row callbacks turn a table path into an index into it through getRealIndex(), which in
 * turn relies on getRealSection(). A tap runs the button's member function, which opens the photo
 * chooser or pushes a scanner's screen. Header and footer callbacks work from the section number
 * instead, with the footer's text depending on whether the list holds a scanner.
 */
#include "capture/ImportMenu.h"

#include "capture/ImageChooser.h"
#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/net/ServiceBrowser.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisclosureArrowView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "ui/forms/BackgroundImage.h"
#include "ui/forms/ModTableCell.h"
#include "ui/forms/TableHeader.h"

namespace folivan {

using namespace platform;

namespace {

constexpr int photoSection = 0;
constexpr int scannerSection = 1;
constexpr int buttonSections = 2;

}  // namespace

// Starts with the photo row alone, so the list is usable before setScanDevices() is called.
ImportMenu::ImportMenu(TableView::Style style) : TableViewController(style) { reload({}); }

void ImportMenu::setScanDevices(Devices devices) {
    // Must come before the move, which leaves devices empty; the kept copy serves later calls of
    // reload() without an argument.
    reload(devices);
    m_scanDevices = std::move(devices);
}

// Rebuilds the whole list, photo row first and scanners after it in the given order.
// getRealIndex() needs the buttons of a group to stay adjacent like this. Null devices get no row.
// Before the view is loaded only the list changes.
void ImportMenu::reload(const Devices& devices) {
    m_buttons.clear();
    m_buttons.push_back(ImportMenuButton::menuButtonWithName(
        localized("Camera Roll"), &ImportMenu::cameraRollButton, photoSection, nullptr));
    for (const auto& device : devices) {
        if (!device) continue;
        m_buttons.push_back(ImportMenuButton::menuButtonWithName(
            device->name(), &ImportMenu::scanDeviceButton, scannerSection, device));
    }
    if (isViewLoaded()) tableView()->reloadData();
}

// Maps a button's group to its table section by subtracting the lower groups that hold no button.
// With the photo row present, group 1 gives 1 - 0 = 1; without it, group 1 would move up to 1 - 1
// = 0.
int ImportMenu::getRealSection(int buttonSection) const {
    int empty = 0;
    for (int below = 0; below < buttonSection; ++below) {
        bool holds = false;
        for (const auto& button : m_buttons) holds = holds || button->section() == below;
        if (!holds) ++empty;
    }
    return buttonSection - empty;
}

// Finds the first button of the table section and adds the row. With the list Camera Roll, A, B,
// section 1 row 1 finds A at index 1 and gives 1 + 1 = 2, which is B. A section without buttons
// gives -1, and the row is not checked, so callers test both bounds.
int ImportMenu::getRealIndex(const IndexPath& path) const {
    if (path.section == 0) return path.row;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (getRealSection(m_buttons[i]->section()) == path.section) return static_cast<int>(i) + path.row;
    }
    return -1;
}

int ImportMenu::numberOfRows(TableView&, int section) {
    int rows = 0;
    for (const auto& button : m_buttons) rows += getRealSection(button->section()) == section ? 1 : 0;
    return rows;
}

std::shared_ptr<TableViewCell> ImportMenu::cellForRow(TableView& table, const IndexPath& path) {
    auto cell = table.dequeueReusableCell("ImportMenuCell");
    // The arrow is set once, as it is the same for each row; text and colours are set again below
    // because a reused cell may come from another row.
    if (!cell) {
        cell = std::make_shared<ModTableCell>(TableViewCell::Style::Default, "ImportMenuCell");
        cell->setAccessoryView(DisclosureArrowView::make(Color::white()));
    }
    const int index = getRealIndex(path);
    if (index >= 0 && static_cast<size_t>(index) < m_buttons.size())
        cell->textLabel()->setText(m_buttons[static_cast<size_t>(index)]->name());
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    cell->textLabel()->setTextColor(Color::white());
    cell->setBackgroundColor(Color::clear());
    return cell;
}

void ImportMenu::didSelectRow(TableView& table, const IndexPath& path) {
    table.deselectRow(path, true);
    const int index = getRealIndex(path);
    if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return;
    // Copies the shared pointer on purpose: scanDeviceButton() may call reload(), which clears
    // m_buttons, while its argument still refers to the data inside this button.
    auto button = m_buttons[static_cast<size_t>(index)];
    if (button->method()) (this->*(button->method()))(button->data());
}

// Compares the table section with the group number directly. The two agree as long as reload()
// adds the photo row, and the header shows even with no scanner found.
double ImportMenu::heightForHeader(TableView&, int section) { return section == scannerSection ? 44 : 0; }

std::shared_ptr<View> ImportMenu::viewForHeader(TableView& table, int section) {
    if (section != scannerSection) return nullptr;
    return TableHeader::headerWithTitle(localized("Network Scanners"))->viewFor(table);
}

std::string ImportMenu::footerText(int section) const {
    if (section != scannerSection) return "";
    bool scanners = false;
    for (const auto& button : m_buttons) scanners = scanners || button->section() == scannerSection;
    if (!scanners) {
        std::string none =
            localized("\nNo devices found.\nCheck that you are connected to right access point.");
        if (platform::ServiceBrowser::canSearch()) return none;
        // On this machine the access point is not the whole story: scanners are looked up through a
        // daemon that may not run.
        return none + "\n" +
               localized("Network scanners are found through the avahi daemon, which is not running here.");
    }
    return format("\n%@\n%@\n%@", localized("Supported Devices:"),
                  std::string("- HP LaserJet 100 colorMFP M175nw\n- HP LaserJet 400 colorMFP M475dw\n"
                              "- HP LaserJet CM1415fn\n"),
                  localized("* Other HP network scanners might work as well, but they are not supported."));
}

// Measures the same text that viewForFooter() shows, so height and view agree; an empty text gives
// no footer.
double ImportMenu::heightForFooter(TableView&, int section) {
    const std::string text = footerText(section);
    return text.empty() ? 0 : TableHeader::headerWithTitle(text)->height();
}

std::shared_ptr<View> ImportMenu::viewForFooter(TableView& table, int section) {
    const std::string text = footerText(section);
    return text.empty() ? nullptr : TableHeader::headerWithTitle(text)->viewFor(table);
}

void ImportMenu::updateBackground() {
    tableView()->setBackgroundView(
        std::make_shared<ImageView>(kes_background_image_for_orientation(interfaceOrientation())));
}

void ImportMenu::viewDidLoad() {
    TableViewController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(BarStyle::Black);
        navigation->toolbar().setBarStyle(BarStyle::Black);
    }
    updateBackground();
    tableView()->setSeparatorStyle(TableView::SeparatorStyle::SingleLineEtched);
    tableView()->setSeparatorColor(Color::lightGray());
    setTitle(localized("Import"));
    // The handler holds a plain this: a shared pointer would let the menu keep itself alive
    // through its own bar button.
    navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(localized("Close"), BarButtonItem::Style::Bordered,
                                        [this](BarButtonItem&) { actionDismissModal(); }));
}

void ImportMenu::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
    TableViewController::didRotateFromInterfaceOrientation(from);
    // Only an open chooser comes back: the kept popover of an earlier pick stays closed.
    if (m_popover && m_popover->isPopoverVisible()) {
        m_popover->dismissPopover(false);
        m_popover->presentFromRect(popoverAnchor(), *view(), PopoverController::Up, false);
    }
    updateBackground();
}

void ImportMenu::actionDismissModal() {
    auto navigation = navigationController();
    if (navigation)
        navigation->dismissViewController(true);
    else
        dismissViewController(true);
}

void ImportMenu::cameraRollButton(const std::shared_ptr<ImportScanner>&) {
    // An earlier popover goes first, so it closes even when the photo library turns out to be
    // unavailable.
    if (m_popover) {
        m_popover->dismissPopover(true);
        m_popover = nullptr;
    }
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::PhotoLibrary))
        return;
    const bool tablet = Application::shared().userInterfaceIdiom() == DeviceProfile::Idiom::Tablet;
    auto navigation = navigationController();
    auto chooser = ImageChooser::make(navigation, nullptr);
    if (tablet) {
        m_popover = std::make_shared<PopoverController>(chooser);
        chooser->setPopover(m_popover);
    }
    // shared_from_this() requires the menu to be owned by a shared pointer by the time a row is
    // tapped.
    chooser->setHomeController(shared_from_this());
    chooser->setDocumentUUID(m_documentUUID);
    chooser->setSourceType(ImagePickerController::SourceType::PhotoLibrary);
    chooser->setMediaTypes({ ImagePickerController::imageMediaType });
    if (tablet) {
        m_popover->presentFromRect(popoverAnchor(), *view(), PopoverController::Up, true);
    } else if (navigation) {
        navigation->presentViewController(chooser, true);
    }
}

void ImportMenu::scanDeviceButton(const std::shared_ptr<ImportScanner>& device) {
    if (!device) return;
    auto screen = device->scannerScreen(m_documentUUID);
    KES_LOG("Clicked: %@, %@, %@", device->name(), device->host(), device->ip());
    // The first tap clears the new mark even if no screen can be pushed afterwards, and the rows
    // are rebuilt to match.
    if (device->isNew()) {
        device->setNew(false);
        reload();
    }
    if (auto navigation = navigationController(); navigation && screen)
        navigation->pushViewController(screen, true);
}

}  // namespace folivan
