// The page viewer's export menu beyond plain mail: the protected PDF's password prompt, "Open in (PDF)"
// and "Open in (JPEG)" with an application of the journey's own desktop, the mailed PDF and JPEG against
// the files handed to it, and "Print" on a desktop without printers.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/FileUtilities.h"
#include "tests/journeys/ExportMenuJourney.h"
#include "tests/support/PdfReadBack.h"

namespace folivan::testing {
namespace {

// The bytes of a PDF with its file identifier (the trailer's /ID, made anew for every file written)
// blanked, so two writings of the same pages compare equal.
platform::Data withoutFileIdentifier(platform::Data pdf) {
    const std::string key = "/ID [";
    auto at = std::search(pdf.begin(), pdf.end(), key.begin(), key.end());
    for (; at != pdf.end() && *at != ']'; ++at) *at = '-';
    return pdf;
}

class ExportJourney : public ExportMenuJourney {
protected:
    // An application of the journey's desktop that opens PDF and JPEG files: its program copies the file
    // it is given into received/.
    void installReader() {
        std::string applications = folder() + "/user/.local/share/applications";
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(folder() + "/received");
        std::string program = folder() + "/receive";
        std::ofstream(program) << "#!/bin/sh\ncp \"$1\" '" << folder() << "/received/'\n";
        ::chmod(program.c_str(), 0755);
        std::ofstream(applications + "/journey-reader.desktop")
            << "[Desktop Entry]\nType=Application\nName=Journey Reader\nExec=" << program
            << " %f\nMimeType=application/pdf;image/jpeg;\n";
        // The index a desktop's installer (update-desktop-database) keeps beside its entries.
        std::ofstream(applications + "/mimeinfo.cache")
            << "[MIME Cache]\napplication/pdf=journey-reader.desktop;\nimage/jpeg=journey-reader.desktop;\n";
    }

    std::vector<std::string> filesIn(const std::string& path) {
        std::vector<std::string> files;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(path, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file()) files.push_back(it->path().string());
        return files;
    }
};

TEST_F(ExportJourney, TheProtectedPdfsPromptTakesKeysAtOnceAndWantsAPassword) {
    ASSERT_NO_FATAL_FAILURE(openExportMenu());
    ASSERT_TRUE(tap("E-Mail as protected PDF"));
    ASSERT_TRUE(waitFor("Enter password for PDF"));
    keepPicture("empty-prompt");
    // "Ok" on the empty prompt goes nowhere: no composer comes, the prompt stays for the password.
    auto ok = views().named("Ok");
    ASSERT_FALSE(ok.empty());
    desktop().click(ok.back().centre());
    // Typed without a click on the field: the keys reach it as soon as the prompt shows.
    type("secret");
    auto bullets = [&] {
        for (const auto& field : views().ofType("TextField"))
            if (field.text == "\u2022\u2022\u2022\u2022\u2022\u2022") return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(bullets, 10))
        << "the password field took no keys; shown:" << views().reachableNames();
    keepPicture("typed-prompt");
    EXPECT_FALSE(views().reachable("Send")) << "an empty password's \"Ok\" went on to the composer";
    ASSERT_TRUE(tap("Ok"));
    auto attachments = sendFromComposer("composer");
    ASSERT_EQ(attachments.size(), 1u);
    std::string pdf = folder() + "/protected.pdf";
    ASSERT_TRUE(platform::writeFileAtomically(pdf, attachments[0].bytes));
    EXPECT_TRUE(pdfInfo(pdf).empty()) << "the PDF opens without its password";
    EXPECT_EQ(pdfInfo(pdf, { "-upw", "secret" })["Pages"], "1");
    EXPECT_TRUE(answers("Close"));
    keepPicture();
}

TEST_F(ExportJourney, OpenInHandsThePageToTheDesktopsApplicationAndMailSendsTheSameFiles) {
    installReader();
    ASSERT_NO_FATAL_FAILURE(openExportMenu());
    // Both files are of the processed page (one written while the page is still processed would show
    // it blank, as its picture is not there yet).
    ASSERT_TRUE(waitUntil(
        [&] { return storeNumber("SELECT COUNT(*) FROM \"Page\" WHERE \"stateIsReady\"") == 1; }, 30))
        << "the page was not processed";
    ASSERT_TRUE(tap("Open in (PDF)"));
    ASSERT_TRUE(waitFor("Journey Reader")) << "the desktop's PDF application is not offered";
    keepPicture("open-in");
    ASSERT_TRUE(tap("Journey Reader"));
    ASSERT_TRUE(waitUntil([&] { return filesIn(folder() + "/received").size() == 1; }, 10))
        << "the application received no file\n"
        << log();
    std::string received = filesIn(folder() + "/received").front();
    EXPECT_EQ(std::filesystem::path(received).extension(), ".pdf");
    EXPECT_EQ(pdfInfo(received)["Pages"], "1");
    EXPECT_TRUE(showsAPicture(received));
    // The program keeps its copy of what it handed over for a while; the application got those bytes.
    auto kept = filesIn(home("Library/Caches/OpenIn"));
    ASSERT_EQ(kept.size(), 1u) << "no private copy of the handed-over PDF";
    auto receivedBytes = platform::readFile(received);
    ASSERT_TRUE(receivedBytes);
    EXPECT_EQ(*receivedBytes, platform::readFile(kept.front()).value_or(platform::Data()));
    // The same page mailed as a PDF: the attachment is that PDF, but for its own file identifier.
    ASSERT_NO_FATAL_FAILURE(backToExportMenu());
    ASSERT_TRUE(tap("E-Mail as PDF"));
    auto attachments = sendFromComposer("composer");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].fileName, std::filesystem::path(received).filename().string());
    EXPECT_TRUE(withoutFileIdentifier(attachments[0].bytes) == withoutFileIdentifier(*receivedBytes))
        << "the mailed PDF differs from the one the program writes for the page";
    // The page as a JPEG, handed over and mailed: the same bytes both ways.
    ASSERT_NO_FATAL_FAILURE(backToExportMenu());
    ASSERT_TRUE(tap("Open in (JPEG)"));
    ASSERT_TRUE(tap("Journey Reader"));
    auto receivedJpeg = [&] {
        for (const auto& file : filesIn(folder() + "/received"))
            if (std::filesystem::path(file).extension() == ".jpg") return file;
        return std::string();
    };
    ASSERT_TRUE(waitUntil([&] { return !receivedJpeg().empty(); }, 10)) << "the application received no JPEG";
    ASSERT_NO_FATAL_FAILURE(backToExportMenu());
    ASSERT_TRUE(tap("E-Mail as JPEG"));
    attachments = sendFromComposer("jpeg-composer");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_TRUE(attachments[0].bytes == platform::readFile(receivedJpeg()).value_or(platform::Data()))
        << "the mailed JPEG differs from the one handed to the application";
    EXPECT_TRUE(answers("Close"));
    keepPicture();
}

TEST_F(ExportJourney, PrintOnADesktopWithoutPrintersSaysSoAndTheMenuStays) {
    // No print server: a CUPS socket that does not exist, whatever the machine runs.
    ASSERT_NO_FATAL_FAILURE(openExportMenu({ { "CUPS_SERVER", "/nonexistent/folivan-journey-cups.sock" } }));
    ASSERT_TRUE(tap("Print"));
    ASSERT_TRUE(waitFor("No printer is set up. Add one in the system's printer settings."));
    keepPicture("no-printer");
    ASSERT_TRUE(tap("Ok"));
    ASSERT_TRUE(waitGone("No printer is set up. Add one in the system's printer settings."));
    ASSERT_TRUE(waitFor("Print")) << "the export menu did not stay after the answer";
    EXPECT_TRUE(answers("Close"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
