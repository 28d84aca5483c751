#pragma once
// A kind of screen that a row makes on demand, standing in for a class object: it makes a new screen
// and knows whether that screen is a table screen (made with a table style) or a plain one.

#include <functional>
#include <memory>
#include <type_traits>

#include "platform/ui/TableViewController.h"

namespace platform {

class ViewControllerClass {
public:
    template <class T>
    static ViewControllerClass of() {
        if constexpr (std::is_base_of_v<TableViewController, T>)
            return ViewControllerClass(true,
                                       [](TableView::Style style) { return std::make_shared<T>(style); });
        else
            return ViewControllerClass(false, [](TableView::Style) { return std::make_shared<T>(); });
    }

    bool isTableViewController() const { return m_isTableViewController; }
    // A new screen; table screens get the style, the others are made plainly.
    std::shared_ptr<ViewController> make(TableView::Style style) const { return m_factory(style); }

private:
    using Factory = std::function<std::shared_ptr<ViewController>(TableView::Style)>;
    ViewControllerClass(bool table, Factory factory)
        : m_isTableViewController(table), m_factory(std::move(factory)) {}

    bool m_isTableViewController;
    Factory m_factory;
};

}  // namespace platform
