#pragma once
// The cell of a selection row with an icon, from the layout "TextSelectionRowWithIcon": the selection
// cell's caption and value beside an icon. Main thread only.

#include <memory>

#include "platform/ui/ImageView.h"
#include "ui/forms/TextSelectionCell.h"

namespace folivan {

class TextSelectionWithIconCell : public TextSelectionCell {
public:
    using TextSelectionCell::TextSelectionCell;

    const std::shared_ptr<platform::ImageView>& icon() const { return m_icon; }
    void setIcon(std::shared_ptr<platform::ImageView> icon) { m_icon = std::move(icon); }
    std::string typeName() const override { return "TextSelectionWithIconCell"; }

private:
    std::shared_ptr<platform::ImageView> m_icon;
};

}  // namespace folivan
