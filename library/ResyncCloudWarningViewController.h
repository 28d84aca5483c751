#pragma once
// The "Resynchronize iCloud" screen: warns that the local copy of the iCloud database will be rebuilt,
// asks once more, then asks for the rebuild at the next start and for the process to end when it next
// goes to the background. Main thread; the navigation stack owns it.

#include <functional>
#include <memory>

#include "platform/ui/AlertView.h"
#include "ui/forms/TableController.h"

namespace folivan {

class ResyncCloudWarningViewController : public TableController, public platform::AlertViewDelegate {
public:
    // exitOnBackgrounding makes the application end at its next move to the background.
    explicit ResyncCloudWarningViewController(std::function<void()> exitOnBackgrounding);

    void buildTableContents() override;
    void viewWillAppear(bool animated) override;
    void actionResyncTapped();
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int index) override;

    const std::shared_ptr<platform::AlertView>& shownAlert() const { return m_alert; }

private:
    std::function<void()> m_exitOnBackgrounding;
    std::shared_ptr<platform::AlertView> m_alert;
};

}  // namespace folivan
