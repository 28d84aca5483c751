#pragma once
// What a table asks of the screen about look and selection: heights (a negative answer takes the
// table's default), header and footer views, and whether and what a touched row selects. Main thread.

#include <memory>
#include <optional>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace platform {

class TableView;
class View;

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual double heightForRow(TableView&, const IndexPath&) { return -1; }
    virtual double heightForHeader(TableView&, int) { return -1; }
    virtual double heightForFooter(TableView&, int) { return -1; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int) { return nullptr; }
    // The row that a touch on path selects; nothing refuses the selection.
    virtual std::optional<IndexPath> willSelectRow(TableView&, const IndexPath& path) { return path; }
    virtual void didSelectRow(TableView&, const IndexPath&) {}
};

}  // namespace platform
