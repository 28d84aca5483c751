#pragma once
// Printing: a headless print panel over the CUPS destinations, which prints one PDF file, or a plain text,
// with cupsPrintFile and reports whether the job was handed over. Tests install a backend of their own.
// One shared panel; main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class PrintInteractionController {
public:
    struct Backend {
        std::function<std::vector<std::string>()> destinations;
        // Nothing when the job was accepted, else the error.
        std::function<std::optional<std::string>(const std::string& destination, const std::string& path,
                                                 const std::string& mimeType)>
            printFile;
    };
    // An empty backend brings back CUPS.
    static void setBackend(Backend backend);

    using Completion = std::function<void(bool completed, const std::optional<std::string>& error)>;

    static PrintInteractionController& shared();
    // Whether a printer is set up: the panel would offer nothing but "Cancel" otherwise.
    static bool isPrintingAvailable();

    // What to print: a file (PDF), or a text; each replaces the other.
    void setPrintingItem(std::string path);
    void setPrintText(std::string text);
    void setShowsPageRange(bool shows) { m_showsPageRange = shows; }
    bool showsPageRange() const { return m_showsPageRange; }

    // Shows the panel over the key window; the completion runs once, when it closes.
    void present(bool animated, Completion completion);
    bool isPresented() const { return m_panel && m_panel->superview(); }
    const std::vector<std::string>& destinations() const { return m_destinations; }
    // The panel's "Print" on a destination, and its "Cancel".
    void print(const std::string& destination);
    void cancel();

private:
    PrintInteractionController() = default;
    void finish(bool completed, const std::optional<std::string>& error);

    std::optional<std::string> m_path;
    std::optional<std::string> m_text;
    bool m_showsPageRange{ false };
    std::vector<std::string> m_destinations;
    std::shared_ptr<View> m_panel;
    Completion m_completion;
};

}  // namespace platform
