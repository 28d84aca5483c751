#pragma once
// What a screen shows in the navigation bar while it is on top: a title (or a view in its place), the
// buttons at the left and right, and the back button the next screen shows to return to it. Owned by
// its view controller, which hears of every change so that a bar showing the item follows it; main
// thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarButtonItem.h"

namespace platform {

class View;

class NavigationItem {
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) {
        m_title = std::move(title);
        changed();
    }
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view) {
        m_titleView = std::move(view);
        changed();
    }
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
        m_left = std::move(item);
        changed();
    }
    // The right-hand buttons, the first at the bar's right edge and each next one to the left of it.
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
        m_right = std::move(items);
        changed();
    }
    // The first right-hand button, or nullptr; setting it makes it the only one.
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const {
        return m_right.empty() ? nullptr : m_right.front();
    }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
        setRightBarButtonItems(item ? std::vector{ std::move(item) }
                                    : std::vector<std::shared_ptr<BarButtonItem>>{});
    }

    // Run after every change (the owning controller refreshes the bar with it).
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
        m_back = std::move(item);
        changed();
    }
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides) {
        m_hidesBackButton = hides;
        changed();
    }

private:
    void changed() {
        if (m_changed) m_changed();
    }

    std::string m_title;
    std::shared_ptr<View> m_titleView;
    std::shared_ptr<BarButtonItem> m_left;
    std::vector<std::shared_ptr<BarButtonItem>> m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBackButton{ false };
    std::function<void()> m_changed;
};

}  // namespace platform
