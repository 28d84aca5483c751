#pragma once
// Journeys through the page viewer's export menu: a page shot and opened, its menu shown, and the mail
// composer's "Send" read back from the outbox.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/journeys/Journey.h"
#include "tests/journeys/Outbox.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/Require.h"

namespace folivan::testing {

class ExportMenuJourney : public Journey {
protected:
    std::vector<std::string> outbox() { return outboxMessages(folder() + "/outbox"); }

    // The export menu again, where the last step left the page viewer.
    void backToExportMenu() {
        if (views().reachable("E-Mail as PDF")) return;
        ASSERT_TRUE(tap("Action"));
        ASSERT_TRUE(waitFor("E-Mail as PDF"));
    }

    // From the camera: one page shot and opened in the page viewer, its export menu shown.
    void openExportMenu(const std::map<std::string, std::string>& environment = {}) {
        ASSERT_NO_FATAL_FAILURE(launch(environment));
        ASSERT_TRUE(shootPage());
        ASSERT_TRUE(tap("View document"));
        ASSERT_TRUE(tap("Action"));
        ASSERT_TRUE(waitFor("E-Mail as PDF"));
    }

    // The composer stands over the menu with its own bar, its "Send" waiting for a recipient; with one
    // typed into "To:", "Send" writes one message to it and takes the composer away.
    std::vector<Attachment> sendFromComposer(const std::string& step) {
        auto composerShown = [&] { return !views().named("Send").empty() && standing("Cancel"); };
        // Behind "Please wait" the export waits for its page, whose processing a loaded machine may hold
        // up: it has as long as it shows that it waits.
        bool shown = waitUntil(composerShown, 20);
        for (int round = 0; !shown && round < 10 && !views().named("Please wait").empty(); ++round)
            shown = waitUntil(composerShown, 20);
        require(shown, "the composer shows no \"Send\" and \"Cancel\"; shown:" + views().reachableNames());
        keepPicture(step);
        EXPECT_FALSE(views().reachable("Send")) << "\"Send\" takes a tap without a recipient";
        EXPECT_FALSE(views().reachable("E-Mail as JPEG")) << "the export menu is still reachable under it";
        if (!tap("To:")) return {};
        type(recipient);
        auto send = waitFor("Send");
        EXPECT_TRUE(send) << "\"Send\" stays disabled with a recipient; shown:" << views().reachableNames();
        if (!send) return {};
        size_t before = outbox().size();
        desktop().click(send->centre());
        require(waitUntil([&] { return outbox().size() == before + 1; }, 10), "no message in the outbox");
        EXPECT_TRUE(waitGone("Send"));
        auto messages = outbox();
        if (messages.empty()) return {};
        EXPECT_EQ(recipientsOf(messages.back()), std::vector<std::string>{ recipient });
        return attachmentsOf(messages.back());
    }

    // Whether the PDF's first page shows its picture: a page written without one renders white.
    ::testing::AssertionResult showsAPicture(const std::string& pdf, const std::string& password = "") {
        Raster page = renderedPage(pdf, folder(), 20, password);
        if (page.rgb.empty()) return ::testing::AssertionFailure() << "poppler cannot render " << pdf;
        size_t marked = 0;
        for (size_t i = 0; i + 2 < page.rgb.size(); i += 3)
            marked += std::min({ page.rgb[i], page.rgb[i + 1], page.rgb[i + 2] }) < 200;
        const size_t pixels = page.rgb.size() / 3;
        // The shot sheet and its lines of text mark about a fifth of them.
        if (marked * 100 > pixels) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the page is blank: " << marked << " of its " << pixels << " pixels are not white";
    }

    static constexpr const char* recipient = "anna@example.org";
};

}  // namespace folivan::testing
