/*
 * Holds one print request: a PDF path or a text is set first, then present lists the destinations
 * in a ChoicePanel whose buttons call back into print or cancel. Both end in finish, which takes
 * the panel down and gives the outcome to the stored completion. Listing and printing go through
 * printBackend, which fills whichever function an installed backend leaves empty with its CUPS
 * counterpart, so a replacement may supply just one of the two.
 */
#include "platform/services/PrintInteractionController.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/foundation/Sandbox.h"
#include "platform/services/BackendSlot.h"
#include "platform/services/ChoicePanel.h"

namespace platform {
namespace {

std::vector<std::string> cupsDestinations() {
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests(&dests);
    std::vector<std::string> names;
    // The names are copied into strings here because cupsFreeDests releases the array that owns
    // them.
    for (int i = 0; i < count; ++i) names.push_back(dests[i].name);
    cupsFreeDests(count, dests);
    return names;
}

std::optional<std::string> cupsPrint(const std::string& destination, const std::string& path,
                                     const std::string& mimeType) {
    cups_option_t* options = nullptr;
    int count = cupsAddOption("document-format", mimeType.c_str(), 0, &options);
    int job = cupsPrintFile(destination.c_str(), path.c_str(), "Folivan", count, options);
    cupsFreeOptions(count, options);
    // CUPS returns the new job's id, and 0 stands for failure.
    if (job == 0) return std::string(cupsLastErrorString());
    return std::nullopt;
}

BackendSlot<PrintInteractionController::Backend>& printSlot() {
    // Created on first use and never destroyed, so it can still be used while other statics are
    // torn down at exit.
    static auto* shared = new BackendSlot<PrintInteractionController::Backend>;
    return *shared;
}

PrintInteractionController::Backend printBackend() {
    auto installed = printSlot().get();
    if (!installed.destinations) installed.destinations = cupsDestinations;
    if (!installed.printFile) installed.printFile = cupsPrint;
    return installed;
}

}  // namespace

void PrintInteractionController::setBackend(Backend backend) { printSlot().set(std::move(backend)); }

PrintInteractionController& PrintInteractionController::shared() {
    static auto* controller = new PrintInteractionController;
    return *controller;
}

void PrintInteractionController::setPrintingItem(std::string path) {
    m_path = std::move(path);
    m_text.reset();
}

void PrintInteractionController::setPrintText(std::string text) {
    m_text = std::move(text);
    m_path.reset();
}

bool PrintInteractionController::isPrintingAvailable() { return !printBackend().destinations().empty(); }

void PrintInteractionController::present(bool, Completion completion) {
    // A request still on screen ends as not completed before its completion is overwritten below.
    if (isPresented()) finish(false, std::nullopt);
    m_completion = std::move(completion);
    m_destinations = printBackend().destinations();
    ChoicePanel::Choices choices;
    for (const auto& destination : m_destinations)
        choices.push_back({ destination, [this, destination] { print(destination); } });
    choices.push_back({ "Cancel", [this] { cancel(); } });
    m_panel = ChoicePanel::show("Print", choices);
}

void PrintInteractionController::print(const std::string& destination) {
    // Without a pending completion there is no request to answer, so a second call after finish
    // prints nothing.
    if (!m_completion) return;
    std::optional<std::string> error;
    if (m_path) {
        error = printBackend().printFile(destination, *m_path, "application/pdf");
    } else if (m_text) {
        // CUPS prints files: the text goes through one of its own for the length of the call.
        std::string path = Sandbox::temporaryPath() + "/print-XXXXXX";
        // mkstemp writes the final name over the X characters, so it needs a writable buffer
        // ending in a null byte.
        std::vector<char> buffer(path.begin(), path.end());
        buffer.push_back('\0');
        int fd = mkstemp(buffer.data());
        if (fd < 0) {
            error = "The text could not be prepared";
        } else {
            bool written =
                ::write(fd, m_text->data(), m_text->size()) == static_cast<ssize_t>(m_text->size());
            // Closed before printing, since CUPS opens the file again by its name.
            close(fd);
            error = written ? printBackend().printFile(destination, buffer.data(), "text/plain")
                            : std::optional<std::string>("The text could not be prepared");
            unlink(buffer.data());
        }
    } else {
        error = "Nothing to print";
    }
    finish(!error, error);
}

void PrintInteractionController::cancel() { finish(false, std::nullopt); }

void PrintInteractionController::finish(bool completed, const std::optional<std::string>& error) {
    if (m_panel) m_panel->removeFromSuperview();
    m_panel.reset();
    // The member is emptied before the call, so a completion that calls present again keeps the
    // new completion it stores.
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion) completion(completed, error);
}

}  // namespace platform
