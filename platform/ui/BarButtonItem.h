#pragma once
// A button of a toolbar or navigation bar: a title, an image, one of the system items (Done, Cancel,
// spaces, ...) or a view of the screen's own, with an action sent when it is tapped. The bars build a
// button view for each item. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Color.h"

namespace platform {

class Button;
class View;

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

// The ground of a toolbar or navigation bar in that style: a blue-grey or near black, deep enough for the
// white titles of the buttons on it; see-through in the translucent style or when asked.
Color barColor(BarStyle style, bool translucent);

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    enum class Style { Plain = 0, Bordered = 1, Done = 2 };
    enum class SystemItem {
        None,
        Done,
        Cancel,
        Edit,
        Save,
        Add,
        FlexibleSpace,
        FixedSpace,
        Action,
        Camera,
        Trash,
        Refresh,
        Search
    };
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem(std::string title, Style style, Action action);
    BarButtonItem(std::shared_ptr<const Image> image, Style style, Action action);
    BarButtonItem(SystemItem item, Action action);
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::string& title() const { return m_title; }
    // A shown item's button follows its new title at once (an Edit button that turns into Done).
    void setTitle(std::string title);
    const std::shared_ptr<const Image>& image() const { return m_image; }
    // What the item's button is called for people who cannot see its image (its title by default).
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }
    Style style() const { return m_style; }
    // A shown item's button takes the new style at once (Done's colour while a screen is edited).
    void setStyle(Style style);
    SystemItem systemItem() const { return m_systemItem; }
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setAction(Action action) { m_action = std::move(action); }
    bool isSpace() const {
        return m_systemItem == SystemItem::FlexibleSpace || m_systemItem == SystemItem::FixedSpace;
    }

    // The width a bar gives the item: its own width when set, else what its title or image needs.
    double preferredWidth() const;

    // Sends the action, as a tap on the item's button does.
    void tap();
    // The view a bar shows for this item: the custom view, or a new button that taps the item.
    std::shared_ptr<View> makeView(BarStyle barStyle);
    // The view the bar made last, while a bar shows it.
    std::shared_ptr<View> shownView() const { return m_shownView.lock(); }
    // The view bar shows this item with: the one it shows there already, so a tap that began on it before
    // the bar changed still ends on it; else (or when restyled, for the bar's new style) a new one.
    std::shared_ptr<View> viewIn(const View& bar, BarStyle barStyle, bool restyled);
    // Puts a bar's item views after in place of before: views no longer shown leave it, new ones join it,
    // those in both stay as they are (null entries stand for items without a view).
    static void replaceViews(View& bar, const std::vector<std::shared_ptr<View>>& before,
                             const std::vector<std::shared_ptr<View>>& after);

private:
    std::string m_title;
    std::string m_accessibilityLabel;
    std::shared_ptr<const Image> m_image;
    Style m_style{ Style::Plain };
    SystemItem m_systemItem{ SystemItem::None };
    double m_width{ 0 };
    bool m_enabled{ true };
    int m_tag{ 0 };
    std::shared_ptr<View> m_customView;
    Action m_action;
    std::weak_ptr<View> m_shownView;
};

}  // namespace platform
