#pragma once
// The header or footer of a form section: a title, shown as a centred white label, with the height that
// the title needs (none without a title). Its kinds draw it otherwise. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace folivan {

class TableHeader {
public:
    TableHeader() = default;
    virtual ~TableHeader() = default;

    static std::shared_ptr<TableHeader> headerWithTitle(std::optional<std::string> title);

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }

    virtual double height();
    // A new view on every call.
    virtual std::shared_ptr<platform::View> view();
    // The view for a table's section: laid out for the phone's 320 points upright, in a wider table (turned,
    // on a tablet) it widens by the difference and keeps following the table's width, so the title stays
    // over the rows.
    std::shared_ptr<platform::View> viewFor(const platform::TableView& table);

private:
    std::optional<std::string> m_title;
};

}  // namespace folivan
