#pragma once
// A scrolling list of sections of rows, plain or grouped, filled by its data source and styled by its
// delegate (both held weakly). Only rows in view have cells; a cell that leaves the table is taken out of
// the view tree and, when it has a reuse identifier, kept for dequeueReusableCell. A tap selects a row.
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace platform {

class TableView : public ScrollView {
public:
    enum class Style { Plain = 0, Grouped = 1 };
    enum class ScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
    enum class SeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

    explicit TableView(const Rect& frame = {}, Style style = Style::Plain);

    Style style() const { return m_style; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
        m_dataSource = std::move(dataSource);
    }
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // Asks the data source and delegate everything anew and rebuilds the rows in view.
    void reloadData();
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // A batch of row changes; when the outermost batch ends, the delegate is asked for the row heights
    // again and the rows in view move to them, keeping their cells (an empty batch only re-measures).
    void beginUpdates() { ++m_updateDepth; }
    void endUpdates();

    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    int numberOfRows(int section) const;
    // The cell of a row in view, or nullptr.
    TableViewCell* cellForRow(const IndexPath& path) const;
    std::vector<TableViewCell*> visibleCells() const;
    View* headerView(int section) const;
    View* footerView(int section) const;
    Rect rectForRow(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForRow(Point point) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRow(std::optional<IndexPath> path, bool animated, ScrollPosition position);
    void deselectRow(const IndexPath& path, bool animated);
    void scrollToRow(const IndexPath& path, ScrollPosition position, bool animated);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style) { change(m_separatorStyle, style); }
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& color) { change(m_separatorColor, color); }
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    // A view above the first section, as wide as the table and as high as its frame.
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);

    void layoutSubviews() override;
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;
    std::string typeName() const override { return "TableView"; }

private:
    struct SectionLayout {
        double top{ 0 };
        double headerHeight{ 0 };
        double footerHeight{ 0 };
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double bottom{ 0 };
    };
    struct Placed {
        std::shared_ptr<View> view;
        int section;
        bool header;
    };

    void measure();
    void layoutVisible();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<View> makeSectionView(int section, bool header);
    Rect sectionViewRect(int section, bool header) const;
    Rect visibleRect() const { return bounds(); }
    void selectTouched(const IndexPath& path);

    Style m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    std::vector<SectionLayout> m_sections;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::vector<Placed> m_sectionViews;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reuseQueue;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_touched;
    double m_rowHeight{ 44 };
    bool m_allowsSelection{ true };
    SeparatorStyle m_separatorStyle{ SeparatorStyle::SingleLine };
    Color m_separatorColor{ Color::white(0.88) };
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_tableHeaderView;
    bool m_loaded{ false };
    int m_updateDepth{ 0 };
};

}  // namespace platform
