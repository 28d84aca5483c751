// Exports of pages still being processed, as a person who shoots a page and exports it at once meets
// them: each export waits for the pages it sends and then sends their pictures; a page that will not be
// processed ends the export with an alert that names it, and nothing blank leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "export/ReadyPagesWait.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/services/MailComposer.h"
#include "platform/services/PrintInteractionController.h"
#include "platform/ui/ViewRenderer.h"
#include "storage/Document.h"
#include "storage/Page.h"
#include "tests/export/MenuFixture.h"
#include "tests/support/PdfReadBack.h"

namespace folivan::testing {
namespace {

using Processing = ReadyPagesWait::Processing;

// The red of the processed pages' picture, after JPEG and PDF rendering.
bool isPageRed(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }

class UnprocessedPageExportTest : public MenuFixture {
protected:
    struct Row {
        std::string name;
        bool fromPage;
    };
    // Every row that sends pages' pictures, from the page viewer and from the page library.
    static std::vector<Row> rows() {
        return { { "E-Mail as PDF", false }, { "E-Mail as PDF", true },  { "E-Mail as JPEGs", false },
                 { "E-Mail as JPEG", true }, { "Open in (PDF)", false }, { "Open in (PDF)", true },
                 { "Open in (JPEG)", true }, { "Print", false },         { "Save to Camera Roll", true } };
    }

    std::shared_ptr<SendMenu> showMenu(const Row& row, const std::string& documentUUID,
                                       const std::string& pageUUID) {
        return row.fromPage ? MenuFixture::showMenu(std::nullopt, pageUUID)
                            : MenuFixture::showMenu(documentUUID, std::nullopt);
    }

    // What the export has sent so far: the first attachment of the mail shown, the file handed to the
    // application or the printer (each taken as a person would), or the picture saved.
    std::optional<platform::Data> sent(SendMenu& menu) {
        if (auto* presented = menu.presentedViewController()) {
            auto mail = std::dynamic_pointer_cast<platform::MailComposer>(presented->shared_from_this());
            if (!mail) return std::nullopt;
            return mail->attachments().empty() ? platform::Data() : mail->attachments().front().data;
        }
        if (auto openIn = menu.interactionController(); openIn && openIn->isMenuVisible()) {
            openIn->chooseApplication("org.example.Viewer.desktop");
            if (m_launchedContents.empty()) return platform::Data();
            const std::string& file = m_launchedContents.back();
            return platform::Data(file.begin(), file.end());
        }
        auto& printer = platform::PrintInteractionController::shared();
        if (printer.isPresented()) {
            printer.print("Office");
            return m_printedContents.empty() ? platform::Data() : m_printedContents.back();
        }
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_pictures + "/Folivan", error))
            return platform::readFile(entry.path()).value_or(platform::Data());
        return std::nullopt;
    }

    // Whether the bytes show the processed page: its picture as a JPEG, or a PDF whose first page shows it.
    bool showsThePage(const platform::Data& bytes) {
        if (bytes.size() > 4 && std::string(bytes.begin(), bytes.begin() + 4) == "%PDF") {
            std::string pdf = platform::Sandbox::root() + "/sent.pdf";
            EXPECT_TRUE(platform::writeFileAtomically(pdf, bytes));
            Raster page = renderedPage(pdf, platform::Sandbox::root(), 10);
            if (page.width == 0) return false;
            auto colour = page.at(page.width / 2, page.height / 2);
            return isPageRed(colour[0], colour[1], colour[2]);
        }
        auto image = platform::JpegCodec::decode(bytes);
        if (!image) return false;
        const auto& bitmap = image->bitmap();
        const std::uint8_t* pixel = bitmap.row(bitmap.height() / 2) + 4 * (bitmap.width() / 2);
        return isPageRed(pixel[0], pixel[1], pixel[2]);
    }

    // A processor that has a page under way from the first time it is asked about it and finishes it
    // after that many seconds.
    void processWhenAsked(double after) {
        auto asked = std::make_shared<std::set<std::string>>();
        ReadyPagesWait::setProcessingQuery([this, asked, after](const std::string& pageUUID) {
            if (asked->insert(pageUUID).second)
                platform::DispatchQueue::main().after(after,
                                                      [this, pageUUID] { finishProcessing(pageUUID); });
            return Processing::Underway;
        });
    }

    bool alertSays(const std::string& message) {
        auto shown = alerts();
        return !shown.empty() && shown.back()->message() == message;
    }

    void closeEverything() {
        for (const auto& alert : alerts()) alert->dismissWithClickedButtonIndex(0, false);
        if (menuIsPresented()) m_rootScreen->dismissViewController(false);
        settle();
        std::error_code error;
        std::filesystem::remove_all(m_pictures + "/Folivan", error);
        m_launchedContents.clear();
        m_printedContents.clear();
    }
};

TEST_F(UnprocessedPageExportTest, AnExportWaitsForItsPageAndSendsItsPicture) {
    processWhenAsked(2);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name + (row.fromPage ? " from the page viewer" : " from the page library"));
        std::string documentUUID = addPagedDocument(2, "Quarterly Report", 1);
        std::string page = firstPage(documentUUID);
        auto menu = showMenu(row, documentUUID, page);
        choose(*menu, row.name);
        EXPECT_TRUE(alertSays("Please wait"));
        // A picture of the wait for people to look at, in the test's working folder.
        if (row.name == "E-Mail as JPEGs") {
            EXPECT_TRUE(platform::ViewRenderer::writePNG(
                *m_window, std::filesystem::current_path().string() + "/export_waiting_for_a_page.png", 1.0));
        }

        std::optional<platform::Data> bytes;
        ASSERT_TRUE(runMainLoopUntil([&] { return (bytes = sent(*menu)).has_value(); }))
            << "nothing was sent once the page was processed";
        EXPECT_TRUE(showsThePage(*bytes)) << "what was sent does not show the page";
        settle();
        EXPECT_FALSE(alertSays("Please wait"));
        closeEverything();
    }
}

TEST_F(UnprocessedPageExportTest, APageThatWillNotBeProcessedEndsTheExportWithAnAlertNamingIt) {
    struct Case {
        std::string name;
        Processing processing;
        bool afterTheBound;
    };
    const Case cases[] = { { "its processing failed", Processing::Failed, false },
                           { "nothing processes it", Processing::Unknown, true } };
    for (const Case& c : cases) {
        ReadyPagesWait::setProcessingQuery([&c](const std::string&) { return c.processing; });
        for (const Row& row : rows()) {
            SCOPED_TRACE(c.name + ": " + row.name + (row.fromPage ? " of a page" : " of a document"));
            std::string documentUUID = addPagedDocument(2, "Quarterly Report", 2);
            finishProcessing(firstPage(documentUUID));
            std::string second = document(documentUUID)->sortedPages().at(1)->pageUUID();
            auto menu = showMenu(row, documentUUID, second);
            const double chosen = platform::Clock::now();
            choose(*menu, row.name);
            const std::string message = "Page 2 could not be processed, so nothing was exported.";
            ASSERT_TRUE(runMainLoopUntil([&] { return alertSays(message); }, 60))
                << "no alert names the page; shown: " << (alerts().empty() ? "" : alerts().back()->message());
            EXPECT_EQ(alerts().back()->title(), "Error");
            EXPECT_EQ(platform::Clock::now() - chosen >= ReadyPagesWait::kIdleBound, c.afterTheBound);
            settle();
            EXPECT_FALSE(sent(*menu)) << "something was sent all the same";
            EXPECT_TRUE(outbox().empty());
            EXPECT_EQ(exportFoldersLeft(), 0);
            closeEverything();
        }
    }
}

TEST_F(UnprocessedPageExportTest, ProcessingUnderWayIsWaitedForHoweverLongItTakes) {
    processWhenAsked(4 * ReadyPagesWait::kIdleBound);
    std::string documentUUID = addPagedDocument(1, "Quarterly Report", 1);
    auto menu = MenuFixture::showMenu(documentUUID, std::nullopt);
    choose(*menu, "E-Mail as PDF");
    std::optional<platform::Data> bytes;
    ASSERT_TRUE(runMainLoopUntil([&] { return (bytes = sent(*menu)).has_value(); }))
        << "nothing was sent; shown: " << (alerts().empty() ? "" : alerts().back()->message());
    EXPECT_TRUE(showsThePage(*bytes));
}

}  // namespace
}  // namespace folivan::testing
