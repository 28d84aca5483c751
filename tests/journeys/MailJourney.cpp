// Mail from the page viewer's export menu: the composer shows over the menu with its own bar, "Send"
// writes a message to the outbox, and the program goes on answering.
#include <filesystem>

#include "platform/foundation/FileUtilities.h"
#include "tests/journeys/ExportMenuJourney.h"
#include "tests/support/PdfReadBack.h"

namespace folivan::testing {
namespace {

class MailJourney : public ExportMenuJourney {};

TEST_F(MailJourney, EMailAsPdfShowsTheComposerAndSendsThePageAsAPdf) {
    ASSERT_NO_FATAL_FAILURE(openExportMenu());
    ASSERT_TRUE(tap("E-Mail as PDF"));
    auto attachments = sendFromComposer("composer");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].type, "application/pdf");
    std::string pdf = folder() + "/" + attachments[0].fileName;
    ASSERT_TRUE(platform::writeFileAtomically(pdf, attachments[0].bytes));
    EXPECT_EQ(pdfInfo(pdf)["Pages"], "1");
    EXPECT_TRUE(showsAPicture(pdf));
    EXPECT_TRUE(answers("Close"));
    keepPicture();
}

TEST_F(MailJourney, TheOtherExportRowsSendAProtectedPdfAJpegAndSaveToThePictureFolder) {
    ASSERT_NO_FATAL_FAILURE(openExportMenu());
    // A protected PDF: the password asked first, the file readable only with it.
    ASSERT_TRUE(tap("E-Mail as protected PDF"));
    ASSERT_TRUE(waitFor("Enter password for PDF"));
    // The alert's field, clicked first as a person may do: the keys still go there.
    auto fields = views().ofType("TextField");
    ASSERT_FALSE(fields.empty());
    desktop().click(fields.back().centre());
    type("secret");
    keepPicture("password");
    ASSERT_TRUE(tap("Ok"));
    auto attachments = sendFromComposer("protected-composer");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].type, "application/pdf");
    std::string pdf = folder() + "/protected.pdf";
    ASSERT_TRUE(platform::writeFileAtomically(pdf, attachments[0].bytes));
    EXPECT_TRUE(pdfInfo(pdf).empty())
        << "the PDF opens without its password; encrypted: " << pdfInfo(pdf)["Encrypted"];
    EXPECT_EQ(pdfInfo(pdf, { "-upw", "secret" })["Pages"], "1");
    EXPECT_TRUE(showsAPicture(pdf, "secret"));
    // The page as a JPEG.
    ASSERT_NO_FATAL_FAILURE(backToExportMenu());
    ASSERT_TRUE(tap("E-Mail as JPEG"));
    attachments = sendFromComposer("jpeg-composer");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].type, "image/jpeg");
    EXPECT_TRUE(attachments[0].bytes.size() > 3 && attachments[0].bytes[0] == 0xFF &&
                attachments[0].bytes[1] == 0xD8);
    // Save to Camera Roll: a JPEG in the pictures folder's Folivan folder.
    ASSERT_NO_FATAL_FAILURE(backToExportMenu());
    ASSERT_TRUE(tap("Save to Camera Roll"));
    auto saved = [&] {
        std::error_code error;
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder() + "/pictures/Folivan", error))
            count += entry.path().extension() == ".jpg";
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return saved() == 1; }, 10)) << "no picture saved";
    keepPicture("saved");
    EXPECT_TRUE(running());
    keepPicture();
}

TEST_F(MailJourney, AProtectedPdfIsNotSentWithoutARecipientNorToOneThatIsNoAddress) {
    ASSERT_NO_FATAL_FAILURE(openExportMenu());
    ASSERT_TRUE(tap("E-Mail as protected PDF"));
    ASSERT_TRUE(waitFor("Enter password for PDF"));
    type("secret");
    ASSERT_TRUE(tap("Ok"));
    // "Send" with the To field empty: a click on it sends nothing.
    ASSERT_TRUE(waitUntil([&] { return !views().named("Send").empty() && standing("Cancel"); }, 20))
        << "the composer shows no \"Send\"; shown:" << views().reachableNames();
    auto named = views().named("Send");
    EXPECT_FALSE(views().reachable("Send")) << "\"Send\" takes a tap without a recipient";
    keepPicture("no-recipient");
    desktop().click(named.back().centre());
    // A name without a domain is not an address: the composer says so and stays.
    ASSERT_TRUE(tap("To:"));
    type("anna");
    ASSERT_TRUE(tap("Send"));
    ASSERT_TRUE(waitFor("\"anna\" is not a valid e-mail address.")) << "shown:" << views().reachableNames();
    keepPicture("invalid-address");
    EXPECT_TRUE(outbox().empty()) << "a message was written without a recipient's address";
    ASSERT_TRUE(tap("Ok"));
    ASSERT_TRUE(tap("To:"));
    type("@example.org");
    ASSERT_TRUE(tap("Send"));
    ASSERT_TRUE(waitUntil([&] { return outbox().size() == 1; }, 10))
        << outbox().size() << " messages in the outbox";
    EXPECT_EQ(recipientsOf(outbox().front()), std::vector<std::string>{ "anna@example.org" });
    EXPECT_TRUE(waitGone("Send"));
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
