#pragma once
// One row of the import menu: its text, the menu's action for it, its group (0 the photo library,
// 1 the scanners) and the action's argument (the scanner of a scanner row). Main thread; owned by the
// menu.

#include <memory>
#include <string>

#include "capture/ImportScanner.h"
#include "platform/ui/Color.h"

namespace folivan {

class ImportMenu;

class ImportMenuButton {
public:
    using Method = void (ImportMenu::*)(const std::shared_ptr<ImportScanner>&);

    ImportMenuButton() = default;
    ImportMenuButton(std::string name, Method method, int section, std::shared_ptr<ImportScanner> data)
        : m_name(std::move(name)), m_method(method), m_section(section), m_data(std::move(data)) {}
    static std::shared_ptr<ImportMenuButton> menuButtonWithName(std::string name, Method method, int section,
                                                                std::shared_ptr<ImportScanner> data) {
        return std::make_shared<ImportMenuButton>(std::move(name), method, section, std::move(data));
    }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    Method method() const { return m_method; }
    void setMethod(Method method) { m_method = method; }
    int section() const { return m_section; }
    void setSection(int section) { m_section = section; }
    const std::shared_ptr<ImportScanner>& data() const { return m_data; }
    void setData(std::shared_ptr<ImportScanner> data) { m_data = std::move(data); }
    const platform::Color& color() const { return m_color; }
    void setColor(const platform::Color& color) { m_color = color; }
    const platform::Color& textColor() const { return m_textColor; }
    void setTextColor(const platform::Color& color) { m_textColor = color; }

private:
    std::string m_name;
    Method m_method{ nullptr };
    int m_section{ 0 };
    std::shared_ptr<ImportScanner> m_data;
    platform::Color m_color{ platform::Color::white() };
    platform::Color m_textColor{ platform::Color::black() };
};

}  // namespace folivan
