#pragma once
// One action row of the export menu: its text, the menu operation it runs, its logical section (0 mail,
// 1 photo album, 2 upload, 3 open-in, 4 print), an optional icon and a tag for its label. A plain value
// held by the menu; main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"

namespace folivan {

class SendMenu;

class SendMenuButton {
public:
    using Method = std::function<void(SendMenu& menu, SendMenuButton& button)>;

    static std::shared_ptr<SendMenuButton> menuButtonWithName(std::string name, Method method, int section);
    SendMenuButton() = default;
    SendMenuButton(std::string name, Method method, int section)
        : m_name(std::move(name)), m_method(std::move(method)), m_section(section) {}

    const std::string& name() const { return m_name; }
    const Method& method() const { return m_method; }
    int section() const { return m_section; }
    const std::shared_ptr<const platform::Image>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<const platform::Image> icon) { m_icon = std::move(icon); }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

private:
    std::string m_name;
    Method m_method;
    int m_section{ 0 };
    std::shared_ptr<const platform::Image> m_icon;
    int m_tag{ 0 };
};

}  // namespace folivan
