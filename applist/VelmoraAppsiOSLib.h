#pragma once
// The "More Great Apps" screen of the sister brand Velmora: on every appearance it downloads the brand's
// list of applications (falling back to the last good list when that fails), shows this platform's
// entries one per grouped section, then a row "All applications" that adds the other platforms' entries,
// and opens an entry's page when it is tapped. Shown as a form sheet with its own bar on a tablet, pushed
// on a phone. Main thread only; network completions arrive on its download queue and hop to main.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "applist/VelmoraAppListEntry.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/URL.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"

namespace folivan {

class VelmoraAppsiOSLib : public platform::ViewController,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate {
public:
    VelmoraAppsiOSLib() = default;

    // Shows the screen from presenter: presented as a form sheet on a tablet, pushed on its navigation
    // controller on a phone.
    void present(platform::ViewController& presenter);
    static std::shared_ptr<VelmoraAppsiOSLib> presentUsingDefaultStyle(platform::ViewController& presenter);

    // The service's base URL from the configuration ("app_list_url"), when it is an http or https URL.
    static std::optional<platform::URL> serviceBaseURL();
    // The list's address: the base URL and "/api/v1/apps/".
    static std::optional<platform::URL> listURL();
    // The request every call of the library makes: 15-second time-out, "X-Application: ios:<bundle id>".
    static platform::HttpRequest requestWithURL(const platform::URL& url);

    static constexpr size_t maxListBytes = 2 * 1024 * 1024;
    static constexpr int maxListDepth = 32;
    static constexpr size_t maxEntries = 500;

    platform::NavigationBar* navigationBar() const { return m_navigationBar.get(); }
    const std::string& backgroundImageIphonePortrait() const { return m_backgroundImageIphonePortrait; }
    void setBackgroundImageIphonePortrait(std::string name) {
        m_backgroundImageIphonePortrait = std::move(name);
    }
    const std::string& backgroundImageIphoneLandscape() const { return m_backgroundImageIphoneLandscape; }
    void setBackgroundImageIphoneLandscape(std::string name) {
        m_backgroundImageIphoneLandscape = std::move(name);
    }
    const std::string& backgroundImageIpadPortrait() const { return m_backgroundImageIpadPortrait; }
    void setBackgroundImageIpadPortrait(std::string name) { m_backgroundImageIpadPortrait = std::move(name); }
    const std::string& backgroundImageIpadLandscape() const { return m_backgroundImageIpadLandscape; }
    void setBackgroundImageIpadLandscape(std::string name) {
        m_backgroundImageIpadLandscape = std::move(name);
    }
    platform::BarStyle navigationBarStyle() const { return m_navigationBarStyle; }
    void setNavigationBarStyle(platform::BarStyle style) { m_navigationBarStyle = style; }
    const std::vector<std::shared_ptr<VelmoraAppListEntry>>& applications() const { return m_applications; }
    const std::vector<std::shared_ptr<platform::TableViewCell>>& shownApplications() const {
        return m_shownApplications;
    }
    platform::OperationQueue* downloadQueue() const { return m_downloadQueue.get(); }
    platform::TableView* table() const { return m_table.get(); }
    bool isModalInPopover() const { return m_modalInPopover; }

    // Shows the entries of every platform: this platform's first, then the others.
    void allTapped();
    // Builds the lists from a reply body (or the cached list when it is not a JSON array).
    void parseJSONArray(const platform::Data& data);
    void updateBackgroundImage();
    void tapDismiss();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // On a tablet, a tap on the dimmed area beside the sheet closes it.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Its backgrounds come for both orientations: the list turns with the device.
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    int numberOfSections(platform::TableView& table) override;
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        const platform::IndexPath& path) override;
    double heightForRow(platform::TableView& table, const platform::IndexPath& path) override;
    double heightForHeader(platform::TableView&, int) override { return 0; }
    double heightForFooter(platform::TableView&, int) override { return 0; }
    void didSelectRow(platform::TableView& table, const platform::IndexPath& path) override;

private:
    void listReceived(const platform::HttpResponse& response);
    static std::optional<platform::Value> readArray(const platform::Data& data, std::string& error);
    std::shared_ptr<platform::TableViewCell> makeAllApplicationsCell() const;

    std::shared_ptr<platform::NavigationBar> m_navigationBar;
    std::string m_backgroundImageIphonePortrait;
    std::string m_backgroundImageIphoneLandscape;
    std::string m_backgroundImageIpadPortrait;
    std::string m_backgroundImageIpadLandscape;
    platform::BarStyle m_navigationBarStyle{ platform::BarStyle::Default };
    std::vector<std::shared_ptr<VelmoraAppListEntry>> m_applications;
    std::vector<std::shared_ptr<platform::TableViewCell>> m_shownApplications;
    std::shared_ptr<platform::TapGestureRecognizer> m_tapper;
    std::weak_ptr<platform::View> m_tapperView;
    std::unique_ptr<platform::OperationQueue> m_downloadQueue;
    std::shared_ptr<platform::TableView> m_table;
    bool m_modalInPopover{ false };
};

}  // namespace folivan
