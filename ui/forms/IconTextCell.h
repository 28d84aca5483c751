#pragma once
// The cell of an icon row, from the layout "IconTextCell": a large icon and a name of one or two lines.
// Main thread only.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/forms/ModTableCell.h"

namespace folivan {

class IconTextCell : public ModTableCell {
public:
    using ModTableCell::ModTableCell;

    const std::shared_ptr<platform::Label>& serviceNameLabel() const { return m_serviceNameLabel; }
    void setServiceNameLabel(std::shared_ptr<platform::Label> label) {
        m_serviceNameLabel = std::move(label);
    }
    const std::shared_ptr<platform::ImageView>& serviceIconView() const { return m_serviceIconView; }
    void setServiceIconView(std::shared_ptr<platform::ImageView> view) {
        m_serviceIconView = std::move(view);
    }
    std::string typeName() const override { return "IconTextCell"; }

private:
    std::shared_ptr<platform::Label> m_serviceNameLabel;
    std::shared_ptr<platform::ImageView> m_serviceIconView;
};

}  // namespace folivan
