/*
 * Works in two steps: measure() asks the data source and delegate for counts and heights and
 * stores where each section and row lies, then layoutVisible() compares that store with the bounds
 * and places, moves or retires views. reloadData() throws the placed views away and runs both
 * steps; endUpdates() runs both but keeps the cells; a later layout pass runs the second alone, so
 * it asks for no heights. Row lookups, hit tests and scrolling read the same stored layout, so
 * they answer for the last measuring, not for what the source would say now.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

namespace platform {
namespace {

constexpr double groupedInset = 10;
constexpr double groupedGap = 10;
// Used for a footer as well as a header, when the delegate gives no height but the source has a
// title.
constexpr double titledHeaderHeight = 22;

}  // namespace

TableView::TableView(const Rect& frame, Style style) : ScrollView(frame), m_style(style) {
    setBackgroundColor(style == Style::Grouped ? Color{ 0.77, 0.8, 0.85, 1 } : Color::white());
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    // Copied here and moved only on the next line, because the same object serves as row delegate
    // and scroll delegate.
    m_delegate = delegate;
    setScrollDelegate(std::move(delegate));
}

int TableView::numberOfRows(int section) const {
    // An unknown section counts as zero rows, so callers can test a row against this without
    // testing the section first.
    return section >= 0 && section < numberOfSections() ? static_cast<int>(m_sections[section].rowTops.size())
                                                        : 0;
}

// Stacks everything from the top with a running y. A grouped table with one section, a titled
// header, two rows of 44 and no footer gets its top at 10, rows at 32 and 76, its bottom at 120
// and a content height of 130.
void TableView::measure() {
    auto source = dataSource();
    auto look = delegate();
    m_sections.clear();
    int count = source ? std::max(0, source->numberOfSections(*this)) : 0;
    double y = 0;
    if (m_tableHeaderView) {
        m_tableHeaderView->setFrame({ 0, 0, bounds().width(), m_tableHeaderView->frame().height() });
        y = m_tableHeaderView->frame().height();
    }
    for (int s = 0; s < count; ++s) {
        SectionLayout layout;
        if (m_style == Style::Grouped) y += groupedGap;
        layout.top = y;
        // A negative height means no answer and falls back to the title; zero is an answer and
        // hides the header even where there is a title.
        double header = look ? look->heightForHeader(*this, s) : -1;
        double footer = look ? look->heightForFooter(*this, s) : -1;
        layout.headerHeight =
            header >= 0 ? header : (source->titleForHeader(*this, s) ? titledHeaderHeight : 0);
        layout.footerHeight =
            footer >= 0 ? footer : (source->titleForFooter(*this, s) ? titledHeaderHeight : 0);
        y += layout.headerHeight;
        int rows = std::max(0, source->numberOfRows(*this, s));
        for (int r = 0; r < rows; ++r) {
            // Negative again means no answer and gives the table's row height, while zero is kept
            // and handled as a special case in layoutVisible().
            double height = look ? look->heightForRow(*this, IndexPath::forRow(r, s)) : -1;
            layout.rowTops.push_back(y);
            layout.rowHeights.push_back(height >= 0 ? height : m_rowHeight);
            y += layout.rowHeights.back();
        }
        y += layout.footerHeight;
        layout.bottom = y;
        m_sections.push_back(std::move(layout));
    }
    if (m_style == Style::Grouped && count > 0) y += groupedGap;
    setContentSize({ bounds().width(), y });
}

void TableView::reloadData() {
    // Set before the work, so that a layout pass begun in the middle does not start another
    // reload.
    m_loaded = true;
    // The copy keeps the cells alive while the map is already empty, so nothing called from
    // recycle() can still find them as placed rows.
    auto cells = m_visibleCells;
    m_visibleCells.clear();
    for (auto& [path, cell] : cells) recycle(cell);
    for (auto& placed : m_sectionViews) placed.view->removeFromSuperview();
    m_sectionViews.clear();
    // The paths may name other rows after the reload, so the selection is dropped; the delegate is
    // not told.
    m_selected.reset();
    measure();
    layoutVisible();
}

void TableView::endUpdates() {
    // Only the outermost end does the work: from depth 2 the first call returns at 1. A call
    // without a matching begin leaves the depth at 0, and a table not yet loaded waits for its
    // first layout.
    if (m_updateDepth == 0 || --m_updateDepth > 0 || !m_loaded) return;
    measure();
    layoutVisible();
}

// Callers take the cell out of m_visibleCells first. The selected look is cleared so the next row
// does not start lit, but m_selected stays, and layoutVisible() lights the row again when it
// returns. A cell without an identifier is not queued.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->setSelected(false);
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) m_reuseQueue[cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto found = m_reuseQueue.find(identifier);
    if (found == m_reuseQueue.end() || found->second.empty()) return nullptr;
    // The cell retired last is handed out first. It leaves the queue before it is prepared, so it
    // cannot be given to two rows.
    auto cell = found->second.back();
    found->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

Rect TableView::rectForRow(const IndexPath& path) const {
    if (path.section < 0 || path.section >= numberOfSections() || path.row < 0 ||
        path.row >= numberOfRows(path.section))
        return {};
    const SectionLayout& s = m_sections[path.section];
    // Grouped rows stand in from both sides: in a table 320 wide they start at 10 and are 300
    // wide.
    double inset = m_style == Style::Grouped ? groupedInset : 0;
    return { inset, s.rowTops[path.row], bounds().width() - 2 * inset, s.rowHeights[path.row] };
}

// The section must exist, as nothing is checked here. The footer is found by going up from the
// section's bottom, which spares storing its top.
Rect TableView::sectionViewRect(int section, bool header) const {
    const SectionLayout& s = m_sections[section];
    double top = header ? s.top : s.bottom - s.footerHeight;
    return { 0, top, bounds().width(), header ? s.headerHeight : s.footerHeight };
}

// The delegate's own view wins, then a label made from the source's title; with neither, the
// result is null and the band stays empty.
std::shared_ptr<View> TableView::makeSectionView(int section, bool header) {
    auto look = delegate();
    auto view =
        look ? (header ? look->viewForHeader(*this, section) : look->viewForFooter(*this, section)) : nullptr;
    if (view) return view;
    auto source = dataSource();
    auto title =
        source ? (header ? source->titleForHeader(*this, section) : source->titleForFooter(*this, section))
               : std::nullopt;
    if (!title) return nullptr;
    auto label = std::make_shared<Label>(Rect({ 0, 0 }, sectionViewRect(section, header).size));
    label->setText(*title);
    label->setFont(Font::boldSystemFont(header ? 17 : 15));
    label->setTextColor(m_style == Style::Grouped ? Color{ 0.3, 0.34, 0.42, 1 } : Color::white());
    label->setBackgroundColor(m_style == Style::Grouped ? Color::clear() : Color{ 0.55, 0.6, 0.65, 0.9 });
    return label;
}

// Walks every measured row on each pass, but asks the source for a cell only where a row in view
// has none. Cells already placed are moved to their new rects, which is how rows follow a change
// of heights.
void TableView::layoutVisible() {
    Rect visible = visibleRect();
    if (m_backgroundView) m_backgroundView->setFrame(visible);
    std::optional<Color> separator;
    if (m_separatorStyle != SeparatorStyle::None) separator = m_separatorColor;
    auto source = dataSource();
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int r = 0; r < numberOfRows(s); ++r) {
            IndexPath path = IndexPath::forRow(r, s);
            Rect rect = rectForRow(path);
            auto placed = m_visibleCells.find(path);
            // A row without height yet still gets its cell, which may measure itself in layout. The row being
            // edited keeps its cell out of view too: taken off the tree, its field would stop the editing.
            View* editing = Keyboard::shared().firstResponder();
            // The lower edge is exclusive: with 0 to 480 in view, a row of no height at 0 gets its
            // cell and one at 480 does not.
            bool inView =
                rect.intersects(visible) ||
                (rect.height() == 0 && rect.y() >= visible.minY() && rect.y() < visible.maxY()) ||
                (editing && placed != m_visibleCells.end() && editing->isDescendantOf(placed->second.get()));
            if (!inView) {
                if (placed != m_visibleCells.end()) {
                    // Held here because erasing the entry drops the map's reference and ends the
                    // iterator, while recycle() still needs the cell.
                    auto cell = placed->second;
                    m_visibleCells.erase(placed);
                    recycle(cell);
                }
                continue;
            }
            std::shared_ptr<TableViewCell> cell = placed != m_visibleCells.end() ? placed->second : nullptr;
            if (!cell && source) {
                cell = source->cellForRow(*this, path);
                // A reused cell keeps the layout of the row it showed before: its new picture or texts need
                // a layout of their own even where its frame stays the same.
                if (cell) cell->setNeedsLayout();
            }
            // A row the source gives no cell for stays blank and is asked for again on the next
            // pass.
            if (!cell) continue;
            cell->setFrame(rect);
            // A line parts two rows of a group; under a group's last row it would start a row that is not
            // there.
            const bool lastOfGroup = m_style == Style::Grouped && r == numberOfRows(s) - 1;
            cell->setSeparatorColor(lastOfGroup ? std::nullopt : separator);
            // New and recycled cells have no superview, so this runs when a cell joins the table
            // and not on each pass.
            if (!cell->superview()) {
                addSubview(cell);
                cell->setSelected(m_selected == path);
            }
            // Stored before the cell lays itself out, so that code run by that layout can already
            // find it through cellForRow().
            m_visibleCells[path] = cell;
            cell->layoutIfNeeded();
        }
        for (bool header : { true, false }) {
            Rect rect = sectionViewRect(s, header);
            auto placed =
                std::find_if(m_sectionViews.begin(), m_sectionViews.end(),
                             [s, header](const Placed& p) { return p.section == s && p.header == header; });
            bool inView = rect.height() > 0 && rect.intersects(visible);
            // Unlike cells, these views are not queued: one that scrolls away is let go and made
            // anew when its band returns.
            if (!inView && placed != m_sectionViews.end()) {
                placed->view->removeFromSuperview();
                m_sectionViews.erase(placed);
            } else if (inView && placed == m_sectionViews.end()) {
                if (auto view = makeSectionView(s, header)) {
                    // The view keeps its size, and its own origin counts from the band's corner:
                    // one at (15, 5) in a header at y 100 lands at (15, 105).
                    view->setFrame(view->frame().offsetBy(rect.x(), rect.y()));
                    addSubview(view);
                    m_sectionViews.push_back({ view, s, header });
                }
            }
        }
    }
}

TableViewCell* TableView::cellForRow(const IndexPath& path) const {
    auto found = m_visibleCells.find(path);
    return found == m_visibleCells.end() ? nullptr : found->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> cells;
    for (const auto& [path, cell] : m_visibleCells) cells.push_back(cell.get());
    return cells;
}

View* TableView::headerView(int section) const {
    for (const auto& placed : m_sectionViews)
        if (placed.section == section && placed.header) return placed.view.get();
    return nullptr;
}

View* TableView::footerView(int section) const {
    for (const auto& placed : m_sectionViews)
        if (placed.section == section && !placed.header) return placed.view.get();
    return nullptr;
}

// The point is in content coordinates. Headers, gaps and the side insets of a grouped table belong
// to no row and give nullopt.
std::optional<IndexPath> TableView::indexPathForRow(Point point) const {
    for (int s = 0; s < numberOfSections(); ++s)
        for (int r = 0; r < numberOfRows(s); ++r)
            if (rectForRow(IndexPath::forRow(r, s)).contains(point)) return IndexPath::forRow(r, s);
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (const auto& [path, placed] : m_visibleCells)
        if (placed.get() == cell) return path;
    return std::nullopt;
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    if (!m_backgroundView) return;
    m_backgroundView->setFrame(visibleRect());
    // Index 0 puts it behind the cells; layoutVisible() sets it to the visible rect again on each
    // pass, so it stays put while rows scroll.
    insertSubview(m_backgroundView, 0);
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (m_tableHeaderView == view) return;
    if (m_tableHeaderView) m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView) {
        m_tableHeaderView->setFrame({ 0, 0, bounds().width(), m_tableHeaderView->frame().height() });
        addSubview(m_tableHeaderView);
    }
    // The header's height shifts every row, so the whole table is measured again, which also drops
    // the selection.
    if (m_loaded) reloadData();
}

void TableView::selectRow(std::optional<IndexPath> path, bool animated, ScrollPosition position) {
    if (m_selected && m_selected != path) deselectRow(*m_selected, animated);
    m_selected = path;
    if (!path) return;
    // A row out of view has no cell to light now; the stored path lights it when layoutVisible()
    // places it. The delegate hears only of taps, through selectTouched().
    if (TableViewCell* cell = cellForRow(*path)) cell->setSelected(true, animated);
    if (position != ScrollPosition::None) scrollToRow(*path, position, animated);
}

void TableView::deselectRow(const IndexPath& path, bool animated) {
    if (m_selected == path) m_selected.reset();
    if (TableViewCell* cell = cellForRow(path)) cell->setSelected(false, animated);
}

void TableView::scrollToRow(const IndexPath& path, ScrollPosition position, bool animated) {
    Rect rect = rectForRow(path);
    if (position == ScrollPosition::None) {
        scrollRectToVisible(rect, animated);
        return;
    }
    double height = bounds().height();
    // For a row from 600 to 644 in a table 400 high, Top gives 600, Middle 422 and Bottom 244,
    // before the clamp to the scrollable range.
    double y = position == ScrollPosition::Top      ? rect.y()
               : position == ScrollPosition::Middle ? rect.midY() - height / 2
                                                    : rect.maxY() - height;
    setContentOffset({ contentOffset().x, std::clamp(y, 0.0, maximumContentOffset().y) }, animated);
}

void TableView::layoutSubviews() {
    // The first layout loads the table, so it fills without an explicit reloadData().
    if (!m_loaded) {
        reloadData();
        return;
    }
    // The width follows the bounds, and the height stays as measured.
    setContentSize({ bounds().width(), contentSize().height });
    layoutVisible();
}

void TableView::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
    ScrollView::touchesBegan(touches, event);
    m_touched = indexPathForRow(touches.front()->locationInView(this));
}

void TableView::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    ScrollView::touchesMoved(touches, event);
    // The base class has handled the move by now. Once it is a drag the touched row is forgotten,
    // so lifting the finger selects nothing.
    if (isDragging()) m_touched.reset();
}

void TableView::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    ScrollView::touchesEnded(touches, event);
    // Taken and cleared before the delegate can run. The finger must lift over the row it came
    // down on: down on row 2 and up on row 3 selects neither.
    auto touched = m_touched;
    m_touched.reset();
    if (touched && indexPathForRow(touches.front()->locationInView(this)) == touched) selectTouched(*touched);
}

void TableView::touchesCancelled(const std::vector<Touch*>& touches, const Event& event) {
    ScrollView::touchesCancelled(touches, event);
    m_touched.reset();
}

void TableView::selectTouched(const IndexPath& path) {
    if (!m_allowsSelection) return;
    // Delegate code may let go of the table, for instance by closing its screen, so it is kept
    // alive until the last call returns.
    auto keep = shared_from_this();
    auto look = delegate();
    // The delegate may send the selection to another row or refuse it with nullopt; didSelectRow
    // then gets the row chosen here, not the one tapped.
    std::optional<IndexPath> target = look ? look->willSelectRow(*this, path) : path;
    if (!target) return;
    selectRow(target, false, ScrollPosition::None);
    if (look) look->didSelectRow(*this, *target);
}

}  // namespace platform
