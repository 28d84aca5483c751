#pragma once
// The export menu on a phone-sized window over sandbox stores, with the mail outbox, the pictures folder,
// the open-in applications and the printers all in the test's hands.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/SendMenu.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/export/UploadFixture.h"

namespace folivan::testing {

class MenuFixture : public UploadFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void useIdiom(bool tablet);
    // Writes the configuration: the outbox and sender (none: mail not set up) and the pictures folder.
    void configureMail(bool configured, const std::string& outbox = "");
    void signInEverywhere();
    void signOutEverywhere();

    // A document of processed pages (each a small red JPEG), named as given; its first unprocessed pages
    // are still waiting for processing: no picture yet, not ready.
    std::string addPagedDocument(int pages, const std::string& name = "Quarterly Report",
                                 int unprocessed = 0);
    // The page's processing ends: its picture is saved, it is ready (its document too once all its pages
    // are), and the change is announced.
    void finishProcessing(const std::string& pageUUID);
    // The small red picture of a processed page.
    static platform::Data pagePicture();
    std::string firstPage(const std::string& documentUUID);

    // Presents the menu modally inside its navigation controller, as the callers do.
    std::shared_ptr<SendMenu> showMenu(std::optional<std::string> documentUUID,
                                       std::optional<std::string> pageUUID,
                                       std::optional<std::string> text = std::nullopt);
    // The rows of each displayed section.
    std::vector<std::vector<std::string>> sections(SendMenu& menu);
    void choose(SendMenu& menu, const std::string& row);
    bool menuIsPresented() const;
    void settle(double seconds = 1);
    // Shown alerts' messages, newest last.
    std::vector<std::shared_ptr<platform::AlertView>> alerts() const;
    std::vector<std::string> outbox() const;
    // Export folders still in the sandbox's tmp/.
    int exportFoldersLeft() const;

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ViewController> m_rootScreen;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::string m_outbox;
    std::string m_pictures;
    platform::DeviceProfile m_savedProfile;

    // Open-in and printing as the fakes saw them.
    std::vector<std::string> m_launched;
    std::vector<std::string> m_launchedContents;
    std::vector<std::string> m_printed;
    std::vector<bool> m_printedFileExisted;
    std::vector<platform::Data> m_printedContents;
};

}  // namespace folivan::testing
