#pragma once
// Open-in: hands a file to another desktop application. The open-in menu lists the applications that
// GIO registers for the file's MIME type; picking one tells the delegate (which writes the file then),
// launches the application on a private copy (argument vector, no shell) kept a day in Library/Caches so
// the application may read it after the delegate deletes the export, and tells the delegate it ended.
// Closing the menu without a pick tells the delegate that. Tests install a backend of their own.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class DocumentInteractionController;

class DocumentInteractionDelegate {
public:
    virtual ~DocumentInteractionDelegate() = default;
    virtual void willBeginSendingToApplication(DocumentInteractionController&, const std::string&) {}
    virtual void didEndSendingToApplication(DocumentInteractionController&, const std::string&) {}
    virtual void didDismissOpenInMenu(DocumentInteractionController&) {}
};

struct OpenInApplication {
    std::string id;
    std::string name;
};

class DocumentInteractionController : public std::enable_shared_from_this<DocumentInteractionController> {
public:
    struct Backend {
        std::function<std::vector<OpenInApplication>(const std::string& mimeType)> applicationsFor;
        std::function<bool(const std::string& applicationId, const std::string& path)> launch;
    };
    // An empty backend brings back GIO's.
    static void setBackend(Backend backend);

    static std::shared_ptr<DocumentInteractionController> interactionControllerWithURL(std::string path);
    ~DocumentInteractionController();

    const std::string& URL() const { return m_path; }
    void setDelegate(std::weak_ptr<DocumentInteractionDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // Shows the menu over the key window; false, showing nothing, when no application takes the type.
    bool presentOpenInMenu(bool animated);
    bool isMenuVisible() const { return m_menu && m_menu->superview(); }
    const std::vector<OpenInApplication>& applications() const { return m_applications; }
    // The menu's "Cancel", or a close by the caller.
    void dismissMenu(bool animated);
    // The menu's pick.
    void chooseApplication(const std::string& applicationId);

    static std::string mimeTypeForFile(const std::string& path);

private:
    explicit DocumentInteractionController(std::string path) : m_path(std::move(path)) {}
    void removeMenu();

    std::string m_path;
    std::weak_ptr<DocumentInteractionDelegate> m_delegate;
    std::vector<OpenInApplication> m_applications;
    std::shared_ptr<View> m_menu;
};

}  // namespace platform
