/*
 * Finds the applications for a file, offers them in a ChoicePanel and starts the picked one on a
 * copy of the file. The panel's buttons lead back into chooseApplication or dismissMenu, and both
 * go on only while the menu is visible and take it down first, so one menu ends once. Listing and
 * launching go through the backend, where GIO fills in whatever was not installed.
 */
#include "platform/services/DocumentInteractionController.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <chrono>
#include <filesystem>

#include "platform/foundation/Sandbox.h"
#include "platform/services/BackendSlot.h"
#include "platform/services/ChoicePanel.h"
#include "platform/ui/Application.h"

namespace platform {
namespace {

constexpr auto kCopyLifetime = std::chrono::hours(24);

// Entries without an id are left out, since gioLaunch finds an application by its id alone. The id
// and name strings belong to the GAppInfo, so they are copied into the result before the list is
// freed.
std::vector<OpenInApplication> gioApplicationsFor(const std::string& mimeType) {
    std::vector<OpenInApplication> result;
    gchar* contentType = g_content_type_from_mime_type(mimeType.c_str());
    GList* all = g_app_info_get_all_for_type(contentType ? contentType : mimeType.c_str());
    for (GList* item = all; item; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        const char* id = g_app_info_get_id(info);
        const char* name = g_app_info_get_display_name(info);
        if (id) result.push_back({ id, name ? name : id });
    }
    g_list_free_full(all, g_object_unref);
    g_free(contentType);
    return result;
}

bool gioLaunch(const std::string& applicationId, const std::string& path) {
    GDesktopAppInfo* info = g_desktop_app_info_new(applicationId.c_str());
    if (!info) return false;
    GFile* file = g_file_new_for_path(path.c_str());
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    bool launched = g_app_info_launch(G_APP_INFO(info), files, nullptr, &error);
    if (error) g_error_free(error);
    // g_list_free releases the list's nodes only; the file in it is released by its own unref
    // below.
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(info);
    return launched;
}

BackendSlot<DocumentInteractionController::Backend>& slot() {
    static auto* shared = new BackendSlot<DocumentInteractionController::Backend>;
    return *shared;
}

// The fallback is chosen per function: a backend with only launch set still lists applications
// through GIO.
DocumentInteractionController::Backend backend() {
    auto installed = slot().get();
    if (!installed.applicationsFor) installed.applicationsFor = gioApplicationsFor;
    if (!installed.launch) installed.launch = gioLaunch;
    return installed;
}

std::string copiesFolder() { return Sandbox::cachesPath() + "/OpenIn"; }

// Copies older than a day have been read by their application long ago.
void removeOldCopies() {
    std::error_code error;
    auto now = std::filesystem::file_time_type::clock::now();
    // Before the first copy the folder does not exist; with an error code the iterator is then
    // simply empty and nothing is thrown.
    for (const auto& entry : std::filesystem::directory_iterator(copiesFolder(), error)) {
        // An entry is the directory privateCopy made, whose time was last set when the copy was
        // put in it. One written 25 hours ago goes, one written 23 hours ago stays.
        auto written = entry.last_write_time(error);
        if (!error && now - written > kCopyLifetime) std::filesystem::remove_all(entry.path(), error);
    }
}

// Gives the copy a fresh directory of its own, so it keeps the file's name, which the application
// may show, and two exports called "a.pdf" do not collide. Answers nothing when the directory or
// the copy cannot be made.
std::optional<std::string> privateCopy(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(copiesFolder(), error);
    std::string pattern = copiesFolder() + "/XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return std::nullopt;
    std::string copy = std::string(buffer.data()) + "/" + std::filesystem::path(path).filename().string();
    if (!std::filesystem::copy_file(path, copy, error)) return std::nullopt;
    return copy;
}

}  // namespace

void DocumentInteractionController::setBackend(Backend backend) { slot().set(std::move(backend)); }

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(
    std::string path) {
    return std::shared_ptr<DocumentInteractionController>(new DocumentInteractionController(std::move(path)));
}

DocumentInteractionController::~DocumentInteractionController() { removeMenu(); }

std::string DocumentInteractionController::mimeTypeForFile(const std::string& path) {
    gboolean uncertain = FALSE;
    // With no data given, the guess rests on the name alone, so the file need not have been
    // written yet when the menu is shown.
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    std::string result = mime ? mime : "application/octet-stream";
    g_free(mime);
    g_free(type);
    return result;
}

bool DocumentInteractionController::presentOpenInMenu(bool) {
    removeOldCopies();
    m_applications = backend().applicationsFor(mimeTypeForFile(m_path));
    if (m_applications.empty() || !Application::shared().keyWindow()) return false;
    removeMenu();
    // The buttons hold the controller weakly: it owns the menu through m_menu, and a strong
    // pointer in a button would close a cycle that keeps both alive.
    std::weak_ptr<DocumentInteractionController> weakSelf = weak_from_this();
    ChoicePanel::Choices choices;
    for (const auto& application : m_applications) {
        std::string id = application.id;
        choices.push_back({ application.name, [weakSelf, id] {
                               if (auto self = weakSelf.lock()) self->chooseApplication(id);
                           } });
    }
    choices.push_back({ "Cancel", [weakSelf] {
                           if (auto self = weakSelf.lock()) self->dismissMenu(true);
                       } });
    m_menu = ChoicePanel::show("Open in", choices);
    return true;
}

void DocumentInteractionController::dismissMenu(bool) {
    if (!isMenuVisible()) return;
    // The delegate may let go of the controller in its callback; this reference keeps it alive
    // until the method returns.
    auto keep = shared_from_this();
    removeMenu();
    if (auto delegate = m_delegate.lock()) delegate->didDismissOpenInMenu(*this);
}

void DocumentInteractionController::chooseApplication(const std::string& applicationId) {
    if (!isMenuVisible()) return;
    auto keep = shared_from_this();
    removeMenu();
    auto delegate = m_delegate.lock();
    // This must come before privateCopy, as the delegate may write the file only now. The delegate
    // was locked once, so the same object hears of the beginning and the end, and the end is told
    // even if no copy could be made.
    if (delegate) delegate->willBeginSendingToApplication(*this, applicationId);
    if (auto copy = privateCopy(m_path)) backend().launch(applicationId, *copy);
    if (delegate) delegate->didEndSendingToApplication(*this, applicationId);
}

void DocumentInteractionController::removeMenu() {
    if (m_menu) m_menu->removeFromSuperview();
    m_menu.reset();
}

}  // namespace platform
