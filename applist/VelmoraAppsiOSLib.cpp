/*
 * Shows the application list as a table with one section per cell. An appearance of the screen
 * builds a fresh download queue and requests the list; the reply reaches listReceived on the main
 * thread and then parseJSONArray, with the URL cache as fallback for both. m_applications keeps
 * the entries of all platforms, while m_shownApplications holds the cells on display, in section
 * order, and ends in a cell that reveals the rest until that is tapped. The table callbacks index
 * m_shownApplications, so a change to it needs a reloadData.
 */
#include "applist/VelmoraAppsiOSLib.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JsonReader.h"
#include "platform/net/URLCache.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace folivan {
namespace {

using platform::Console;

void showAlert(const std::string& title, const std::string& message) {
    auto alert =
        std::make_shared<platform::AlertView>(title, message, std::weak_ptr<platform::AlertViewDelegate>(),
                                              platform::localized("Ok"), std::vector<std::string>{});
    alert->show();
}

}  // namespace

// The screen must already be owned by a shared_ptr. On a device that is not a tablet it is pushed,
// so a presenter without a navigation controller shows nothing.
void VelmoraAppsiOSLib::present(platform::ViewController& presenter) {
    auto self = std::static_pointer_cast<VelmoraAppsiOSLib>(shared_from_this());
    if (platform::Application::shared().userInterfaceIdiom() == platform::DeviceProfile::Idiom::Tablet) {
        // Set before presenting, because viewDidLoad reads it to decide on a bar of its own and
        // viewDidAppear to decide on the tap outside the sheet.
        m_modalInPopover = true;
        setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        presenter.presentViewController(self, true);
    } else if (auto navigation = presenter.navigationController()) {
        navigation->pushViewController(self, true);
    }
}

std::shared_ptr<VelmoraAppsiOSLib> VelmoraAppsiOSLib::presentUsingDefaultStyle(
    platform::ViewController& presenter) {
    auto screen = std::make_shared<VelmoraAppsiOSLib>();
    screen->present(presenter);
    return screen;
}

// The list address and the entries' picture addresses are both built on this one. An address that
// does not parse, is not http or https, or has no host counts as not configured.
std::optional<platform::URL> VelmoraAppsiOSLib::serviceBaseURL() {
    auto base = platform::URL::parse(platform::Configuration::string("app_list_url"));
    if (!base || !base->isHttp() || base->host().empty()) return std::nullopt;
    return base;
}

std::optional<platform::URL> VelmoraAppsiOSLib::listURL() {
    auto base = serviceBaseURL();
    return base ? base->appendingPath("/api/v1/apps/") : std::nullopt;
}

// Shared by the list and the picture requests. The limit on the body size differs between them, so
// the callers set it themselves.
platform::HttpRequest VelmoraAppsiOSLib::requestWithURL(const platform::URL& url) {
    platform::HttpRequest request;
    request.url = url.string();
    request.timeout = 15.0;
    request.setValue(platform::format("%@:%@", "ios", platform::Bundle::identifier()), "X-Application");
    return request;
}

void VelmoraAppsiOSLib::viewDidLoad() {
    setTitle(platform::localized("More Great Apps"));
    auto root = view();
    root->setBackgroundColor(platform::Color::white());
    double width = root->bounds().width();
    double top = 0;
    // A form sheet is presented without a navigation controller around it, so the screen brings
    // its own bar with a Done button, and the table starts 44 points lower.
    if (m_modalInPopover) {
        m_navigationBar = std::make_shared<platform::NavigationBar>(platform::Rect(0, 0, width, 44));
        m_navigationBar->setAutoresizingMask(platform::View::FlexibleWidth |
                                             platform::View::FlexibleBottomMargin);
        // The button belongs to this screen's own navigation item, so a strong capture would form
        // a cycle and keep the screen alive.
        std::weak_ptr<ViewController> weakSelf = weak_from_this();
        navigationItem().setLeftBarButtonItem(std::make_shared<platform::BarButtonItem>(
            platform::BarButtonItem::SystemItem::Done, [weakSelf](platform::BarButtonItem&) {
                if (auto self = weakSelf.lock())
                    std::static_pointer_cast<VelmoraAppsiOSLib>(self)->tapDismiss();
            }));
        m_navigationBar->setBarStyle(m_navigationBarStyle);
        m_navigationBar->show(&navigationItem(), nullptr, {});
        root->addSubview(m_navigationBar);
        top = 44;
    }
    // The max keeps the height from going negative when the root view is lower than the bar: 20 -
    // 44 gives 0.
    m_table = std::make_shared<platform::TableView>(
        platform::Rect(0, top, width, std::max(0.0, root->bounds().height() - top)),
        platform::TableView::Style::Grouped);
    m_table->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);
    auto self = std::static_pointer_cast<VelmoraAppsiOSLib>(shared_from_this());
    m_table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    m_table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
    root->addSubview(m_table);
}

void VelmoraAppsiOSLib::viewWillAppear(bool) {
    updateBackgroundImage();
    if (m_navigationBar) m_navigationBar->setBarStyle(m_navigationBarStyle);
    // Made anew at each appearance, since viewWillDisappear cancels what the previous queue held.
    // The list and the pictures share it, and it runs at most two operations at a time.
    m_downloadQueue = std::make_unique<platform::OperationQueue>("VelmoraAppsDownloads");
    m_downloadQueue->setMaxConcurrentOperationCount(2);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Moves the reply from the download queue to the main thread, where the table and the entries
    // may be touched. A screen that is gone by then ignores it.
    auto deliver = [weakSelf](platform::HttpResponse response) {
        platform::DispatchQueue::main().async([weakSelf, response = std::move(response)] {
            if (auto self = weakSelf.lock())
                std::static_pointer_cast<VelmoraAppsiOSLib>(self)->listReceived(response);
        });
    };
    auto url = listURL();
    // A missing address is turned into a failed response and sent the same way as a real one.
    // listReceived then finds no list URL, hence no cache, and shows this description in its
    // alert.
    if (!url) {
        platform::HttpResponse unset;
        unset.error = platform::HttpResponse::Error::BadURL;
        // Named where it is set up: a person reading the alert knows what to write there.
        unset.errorDescription =
            platform::Configuration::string("app_list_url").empty()
                ? platform::localized(
                      "The app list service is not configured: configuration.plist needs "
                      "app_list_url.")
                : platform::localized(
                      "The app list service is not configured: app_list_url in "
                      "configuration.plist is not an http or https address.");
        deliver(std::move(unset));
        return;
    }
    platform::HttpRequest request = requestWithURL(*url);
    request.maxBodySize = maxListBytes;
    platform::HttpClient::send(request, *m_downloadQueue, deliver);
}

void VelmoraAppsiOSLib::viewDidAppear(bool) {
    platform::Window* window = view()->window();
    // An existing m_tapper means the recognizer is already attached, so a repeated call does not
    // add a second one.
    if (!m_modalInPopover || !window || m_tapper) return;
    for (const auto& shown : window->subviews()) {
        // The dimmed area around the sheet is found by its type name among the window's direct
        // subviews. If none matches, no recognizer is added and the Done button remains the way
        // out.
        if (shown->typeName() != "DimmingView") continue;
        std::weak_ptr<ViewController> weakSelf = weak_from_this();
        m_tapper = std::make_shared<platform::TapGestureRecognizer>([weakSelf](platform::GestureRecognizer&) {
            if (auto self = weakSelf.lock()) std::static_pointer_cast<VelmoraAppsiOSLib>(self)->tapDismiss();
        });
        shown->addGestureRecognizer(m_tapper);
        m_tapperView = shown;
        return;
    }
}

// The recognizer sits on a view of the window and not on this screen's own, so it has to be taken
// off here. Clearing m_tapper lets the next viewDidAppear attach a new one.
void VelmoraAppsiOSLib::viewWillDisappear(bool) {
    if (auto shown = m_tapperView.lock()) shown->removeGestureRecognizer(m_tapper.get());
    m_tapper.reset();
    if (m_downloadQueue) m_downloadQueue->cancelAllOperations();
}

// Downloaded and cached bytes go through the same parser. The alert appears only when the cache
// has nothing either.
void VelmoraAppsiOSLib::listReceived(const platform::HttpResponse& response) {
    if (response.succeeded()) {
        parseJSONArray(response.body);
        return;
    }
    auto url = listURL();
    auto cached = url ? platform::URLCache::shared().cachedData(url->string()) : std::nullopt;
    if (cached) {
        Console::write("MORE: Using cached data since download failed.");
        parseJSONArray(*cached);
        return;
    }
    // failed() covers requests that brought no usable answer and carry a description; otherwise
    // the log names the status, for example "HTTP status 503".
    std::string reason =
        response.failed() ? response.errorDescription : platform::format("HTTP status %d", response.status);
    Console::write(platform::format("MORE: failed to download json data: %@", reason));
    showAlert("", response.failed() ? response.errorDescription : std::string());
}

// Fills error whenever it returns nothing because of the size or the type; for unreadable JSON the
// reader gets the same string to fill.
std::optional<platform::Value> VelmoraAppsiOSLib::readArray(const platform::Data& data, std::string& error) {
    // Checked again here because cached bytes also arrive, and those did not pass the limit set on
    // the request.
    if (data.size() > maxListBytes) {
        error = "the list is larger than 2 MiB";
        return std::nullopt;
    }
    auto value = platform::JsonReader::read(data, maxListDepth, &error);
    // Valid JSON with another top level, such as {"apps": []}, is refused too.
    if (value && !value->isArray()) {
        error = "the list is not a JSON array";
        return std::nullopt;
    }
    return value;
}

void VelmoraAppsiOSLib::parseJSONArray(const platform::Data& data) {
    std::string error;
    auto list = readArray(data, error);
    auto url = listURL();
    if (list) {
        // Kept only now that it proved to be a list, so a later bad reply falls back to this one.
        if (url) platform::URLCache::shared().store(url->string(), data);
    } else {
        Console::write(platform::format("MORE: Error when parsing JSON: %@", error));
        auto cached = url ? platform::URLCache::shared().cachedData(url->string()) : std::nullopt;
        if (cached) {
            Console::write("MORE: Attempting to parse cached JSON");
            list = readArray(*cached, error);
            if (!list) Console::write(platform::format("MORE: Second error when parsing JSON: %@", error));
        }
    }
    // Nothing has been changed up to here, so after a failure the table goes on showing the list
    // it had.
    if (!list) {
        showAlert(platform::localized("Error"), platform::localized("Failed to load application list"));
        return;
    }
    m_applications.clear();
    for (const platform::Value& element : *list->array()) {
        // Counts accepted entries, not elements: an element that is not an object is skipped and
        // takes no place.
        if (m_applications.size() >= maxEntries) break;
        if (const platform::Dictionary* object = element.dictionary())
            m_applications.push_back(std::make_shared<VelmoraAppListEntry>(*object));
    }
    // A new reply folds the list up again, even if the other platforms had been revealed before.
    m_shownApplications.clear();
    for (const auto& entry : m_applications)
        if (entry->platformString() == "ios") m_shownApplications.push_back(entry);
    // Has to stay last, since allTapped takes the last section as the place to scroll to.
    m_shownApplications.push_back(makeAllApplicationsCell());
    if (m_table) m_table->reloadData();
    // Entries for other platforms load their pictures too, although they are not on display yet.
    if (m_downloadQueue)
        for (const auto& entry : m_applications) entry->downloadImages(*m_downloadQueue);
}

std::shared_ptr<platform::TableViewCell> VelmoraAppsiOSLib::makeAllApplicationsCell() const {
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Subtitle);
    cell->textLabel()->setText(platform::localized("All applications"));
    cell->detailTextLabel()->setText(platform::localized("Display applications for other devices"));
    return cell;
}

void VelmoraAppsiOSLib::allTapped() {
    if (m_shownApplications.empty()) return;
    // The section of the tapped cell, which the first revealed entry takes over: with three "ios"
    // entries the cell is section 3, and after the rebuild section 3 is the first entry of another
    // platform.
    auto remembered = platform::IndexPath::forRow(0, static_cast<int>(m_shownApplications.size()) - 1);
    m_shownApplications.clear();
    bool others = false;
    // Two passes put the "ios" entries first and keep the service's order within both groups. The
    // tapped cell is not added again.
    for (const auto& entry : m_applications)
        if (entry->platformString() == "ios") m_shownApplications.push_back(entry);
    for (const auto& entry : m_applications) {
        if (entry->platformString() == "ios") continue;
        m_shownApplications.push_back(entry);
        others = true;
    }
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    platform::DispatchQueue::main().async([weakSelf, remembered, others] {
        auto self = std::static_pointer_cast<VelmoraAppsiOSLib>(weakSelf.lock());
        if (!self || !self->m_table) return;
        self->m_table->reloadData();
        // Entries learn their height in their first layout, so the rows are laid out before a
        // scroll position is worked out.
        self->m_table->layoutIfNeeded();
        // Without other entries the remembered section no longer exists: three "ios" entries fill
        // sections 0 to 2, and scrolling to 3 would miss.
        if (!others) return;
        // A second trip through the queue lets the height updates that the entries queued during
        // that layout run first.
        platform::DispatchQueue::main().async([weakSelf, remembered] {
            auto later = std::static_pointer_cast<VelmoraAppsiOSLib>(weakSelf.lock());
            if (later && later->m_table)
                later->m_table->scrollToRow(remembered, platform::TableView::ScrollPosition::Top, true);
        });
    });
}

void VelmoraAppsiOSLib::updateBackgroundImage() {
    if (!m_table) return;
    bool tablet =
        platform::Application::shared().userInterfaceIdiom() == platform::DeviceProfile::Idiom::Tablet;
    bool landscape = platform::isLandscape(platform::Application::shared().statusBarOrientation());
    const std::string& name =
        tablet ? (landscape ? m_backgroundImageIpadLandscape : m_backgroundImageIpadPortrait)
               : (landscape ? m_backgroundImageIphoneLandscape : m_backgroundImageIphonePortrait);
    // An empty name, a missing picture or one without width leads to no background, which also
    // removes the one set for the previous orientation.
    auto image = name.empty() ? nullptr : platform::BundleImage::named(name);
    if (image && image->size().width > 0)
        m_table->setBackgroundView(std::make_shared<platform::ImageView>(image));
    else
        m_table->setBackgroundView(nullptr);
}

void VelmoraAppsiOSLib::didRotateFromInterfaceOrientation(platform::InterfaceOrientation) {
    updateBackgroundImage();
    // Entry heights depend on the width, so the table has to lay out again after a turn.
    if (m_table) m_table->setNeedsLayout();
}

void VelmoraAppsiOSLib::tapDismiss() { dismissViewController(true); }

int VelmoraAppsiOSLib::numberOfSections(platform::TableView&) {
    return static_cast<int>(m_shownApplications.size());
}

int VelmoraAppsiOSLib::numberOfRows(platform::TableView&, int) { return 1; }

// Hands out the kept cell objects themselves instead of recycling cells, so an entry keeps its
// pictures while it is scrolled out of view.
std::shared_ptr<platform::TableViewCell> VelmoraAppsiOSLib::cellForRow(platform::TableView& table,
                                                                       const platform::IndexPath& path) {
    if (path.section < 0 || path.section >= static_cast<int>(m_shownApplications.size())) return nullptr;
    auto cell = m_shownApplications[static_cast<size_t>(path.section)];
    if (auto entry = std::dynamic_pointer_cast<VelmoraAppListEntry>(cell))
        entry->setTable(std::static_pointer_cast<platform::TableView>(table.shared_from_this()));
    return cell;
}

double VelmoraAppsiOSLib::heightForRow(platform::TableView&, const platform::IndexPath& path) {
    if (path.section < 0 || path.section >= static_cast<int>(m_shownApplications.size())) return 0;
    const auto& cell = m_shownApplications[static_cast<size_t>(path.section)];
    // This is 0 before the entry's first layout; the update it queues afterwards makes the table
    // ask again and get the real height.
    if (auto entry = std::dynamic_pointer_cast<VelmoraAppListEntry>(cell)) return entry->contentHeight();
    return cell->frame().height();
}

void VelmoraAppsiOSLib::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
    if (path.section < 0 || path.section >= static_cast<int>(m_shownApplications.size())) return;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    std::weak_ptr<platform::View> weakTable = table.shared_from_this();
    // The cell is looked up now and not in the block, because a new list may have replaced the
    // sections by the time the block runs. The tap then acts on the cell that was touched, or on
    // nothing if it is gone.
    auto cell = m_shownApplications[static_cast<size_t>(path.section)];
    std::weak_ptr<platform::TableViewCell> weakCell = cell;
    platform::DispatchQueue::main().async([weakSelf, weakTable, weakCell, path] {
        auto self = std::static_pointer_cast<VelmoraAppsiOSLib>(weakSelf.lock());
        auto shown = std::static_pointer_cast<platform::TableView>(weakTable.lock());
        // The strong reference keeps the cell alive while allTapped clears the list that held it.
        auto cell = weakCell.lock();
        if (!self || !cell) return;
        if (shown) shown->deselectRow(path, true);
        // The list holds a single kind of cell besides entries, the one for all applications, so a
        // failed cast identifies it.
        if (auto entry = std::dynamic_pointer_cast<VelmoraAppListEntry>(cell))
            entry->tapped();
        else
            self->allTapped();
    });
}

}  // namespace folivan
