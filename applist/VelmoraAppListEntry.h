#pragma once
// One application of the sister brand's list and the table cell that shows it: read from one JSON object
// of the service's reply, it shows the banner across its width with the icon over its corner, the name and
// price on the top line and the description below, measures its own height, loads its icon and banner
// with spinners in their place, and opens the application's link when tapped. Made and kept by the app
// list screen; main thread only, except the image completions on the screen's download queue.

#include <memory>
#include <optional>
#include <string>

#include "applist/SpinnerImageView.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

namespace folivan {

class VelmoraAppListEntry : public platform::TableViewCell {
public:
    // Fields from the object's keys; a value of the wrong type leaves its field empty.
    explicit VelmoraAppListEntry(const platform::Dictionary& dictionary);

    platform::Label* uiName() const { return m_uiName.get(); }
    SpinnerImageView* uiIcon() const { return m_uiIcon.get(); }
    SpinnerImageView* uiBanner() const { return m_uiBanner.get(); }
    platform::Label* uiPrice() const { return m_uiPrice.get(); }
    platform::TextView* uiDescription() const { return m_uiDescription.get(); }
    // The height the cell needs; 0 until its first layout.
    double contentHeight() const { return m_contentHeight; }

    const std::optional<std::string>& applicationId() const { return m_applicationId; }
    const std::optional<platform::URL>& bannerURL() const { return m_bannerURL; }
    const std::optional<platform::Date>& creationDate() const { return m_creationDate; }
    const std::optional<std::string>& currencyUnit() const { return m_currencyUnit; }
    const std::optional<std::string>& descriptionText() const { return m_descriptionText; }
    const std::optional<platform::URL>& iconURL() const { return m_iconURL; }
    int idNumber() const { return m_idNumber; }
    const std::optional<platform::URL>& linkURL() const { return m_linkURL; }
    const std::optional<platform::Date>& modificationDate() const { return m_modificationDate; }
    const std::optional<std::string>& name() const { return m_name; }
    const std::optional<std::string>& platformString() const { return m_platformString; }
    const std::optional<std::string>& priceString() const { return m_priceString; }
    const platform::Dictionary& originalData() const { return m_originalData; }

    std::shared_ptr<platform::TableView> table() const { return m_table.lock(); }
    void setTable(std::weak_ptr<platform::TableView> table) { m_table = std::move(table); }

    // Starts the icon and banner requests whose image is still missing; completions run on queue.
    void downloadImages(platform::OperationQueue& queue);
    // Opens the link: this platform's store links through the store-link opener, others directly.
    void tapped();

    void layoutSubviews() override;
    std::string typeName() const override { return "VelmoraAppListEntry"; }

    // Caps on what one entry keeps of its texts (in characters and bytes) and on its pictures.
    static constexpr size_t maxNameCharacters = 256;
    static constexpr size_t maxDescriptionBytes = 16 * 1024;
    static constexpr size_t maxImageBytes = 5 * 1024 * 1024;
    static constexpr int maxImageSide = 4096;

private:
    void requestImage(const platform::URL& url, platform::OperationQueue& queue, bool banner);

    std::shared_ptr<platform::Label> m_uiName{ std::make_shared<platform::Label>() };
    std::shared_ptr<SpinnerImageView> m_uiIcon{ std::make_shared<SpinnerImageView>() };
    std::shared_ptr<SpinnerImageView> m_uiBanner{ std::make_shared<SpinnerImageView>() };
    std::shared_ptr<platform::Label> m_uiPrice{ std::make_shared<platform::Label>() };
    std::shared_ptr<platform::TextView> m_uiDescription{ std::make_shared<platform::TextView>() };
    double m_contentHeight{ 0 };

    std::optional<std::string> m_applicationId;
    std::optional<platform::URL> m_bannerURL;
    std::optional<platform::Date> m_creationDate;
    std::optional<std::string> m_currencyUnit;
    std::optional<std::string> m_descriptionText;
    std::optional<platform::URL> m_iconURL;
    int m_idNumber{ 0 };
    std::optional<platform::URL> m_linkURL;
    std::optional<platform::Date> m_modificationDate;
    std::optional<std::string> m_name;
    std::optional<std::string> m_platformString;
    std::optional<std::string> m_priceString;
    std::weak_ptr<platform::TableView> m_table;
    platform::Dictionary m_originalData;
};

}  // namespace folivan
