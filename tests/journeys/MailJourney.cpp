// Mail from the page viewer's export menu: the composer shows over the menu with its own bar, "Send"
// writes a message to the outbox, and the program goes on answering.
#include <fcntl.h>
#include <gmime/gmime.h>

#include <filesystem>

#include "platform/foundation/FileUtilities.h"
#include "tests/journeys/Journey.h"
#include "tests/support/PdfReadBack.h"

namespace folivan::testing {
namespace {

struct Attachment {
    std::string type;
    std::string fileName;
    platform::Data bytes;
};

// The attachments of the one message in the outbox, decoded by GMime as a mail reader would.
std::vector<Attachment> attachmentsOf(const std::string& path) {
    static bool initialised = (g_mime_init(), true);
    (void)initialised;
    std::vector<Attachment> found;
    GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, nullptr);
    if (!stream) return found;
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message) return found;
    GMimePartIter* iter = g_mime_part_iter_new(GMIME_OBJECT(message));
    do {
        GMimeObject* object = g_mime_part_iter_get_current(iter);
        if (!object || !GMIME_IS_PART(object) || !g_mime_part_is_attachment(GMIME_PART(object))) continue;
        GMimePart* part = GMIME_PART(object);
        Attachment attachment;
        GMimeContentType* type = g_mime_object_get_content_type(object);
        attachment.type = std::string(g_mime_content_type_get_media_type(type)) + "/" +
                          g_mime_content_type_get_media_subtype(type);
        if (const char* name = g_mime_part_get_filename(part)) attachment.fileName = name;
        GMimeStream* decoded = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), decoded);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded));
        attachment.bytes.assign(bytes->data, bytes->data + bytes->len);
        g_object_unref(decoded);
        found.push_back(std::move(attachment));
    } while (g_mime_part_iter_next(iter));
    g_mime_part_iter_free(iter);
    g_object_unref(message);
    return found;
}

class MailJourney : public Journey {
protected:
    std::vector<std::string> outbox() {
        std::vector<std::string> messages;
        for (const auto& entry : std::filesystem::directory_iterator(folder() + "/outbox"))
            if (entry.path().extension() == ".eml") messages.push_back(entry.path().string());
        return messages;
    }

    // The export menu again, where the last step left the page viewer.
    void backToExportMenu() {
        if (views().reachable("E-Mail as PDF")) return;
        ASSERT_TRUE(tap("Action"));
        ASSERT_TRUE(waitFor("E-Mail as PDF"));
    }

    // From the camera: one page shot and opened in the page viewer, its export menu shown.
    void openExportMenu() {
        launch();
        ASSERT_TRUE(shootPage());
        ASSERT_TRUE(tap("View document"));
        ASSERT_TRUE(tap("Action"));
        ASSERT_TRUE(waitFor("E-Mail as PDF"));
    }

    // The composer stands over the menu with its own bar; "Send" writes one message and takes the
    // composer away.
    std::vector<Attachment> sendFromComposer(const std::string& step) {
        auto send = waitFor("Send");
        keepPicture(step);
        EXPECT_TRUE(send) << "the composer shows no \"Send\"; shown:" << views().reachableNames();
        if (!send) return {};
        EXPECT_TRUE(waitFor("Cancel")) << "the composer shows no \"Cancel\"";
        EXPECT_FALSE(views().reachable("E-Mail as JPEG")) << "the export menu is still reachable under it";
        size_t before = outbox().size();
        desktop().click(send->centre());
        EXPECT_TRUE(waitUntil([&] { return outbox().size() == before + 1; }, 10)) << "no message in the outbox";
        EXPECT_TRUE(waitGone("Send"));
        auto messages = outbox();
        if (messages.empty()) return {};
        std::sort(messages.begin(), messages.end(), [](const std::string& a, const std::string& b) {
            return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
        });
        return attachmentsOf(messages.back());
    }
};

TEST_F(MailJourney, EMailAsPdfShowsTheComposerAndSendsThePageAsAPdf) {
    ASSERT_NO_FATAL_FAILURE(openExportMenu());
    ASSERT_TRUE(tap("E-Mail as PDF"));
    auto attachments = sendFromComposer("composer");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].type, "application/pdf");
    std::string pdf = folder() + "/" + attachments[0].fileName;
    ASSERT_TRUE(platform::writeFileAtomically(pdf, attachments[0].bytes));
    EXPECT_EQ(pdfInfo(pdf)["Pages"], "1");
    EXPECT_TRUE(answers("Close"));
    keepPicture();
}

TEST_F(MailJourney, TheOtherExportRowsSendAProtectedPdfAJpegAndSaveToThePictureFolder) {
    ASSERT_NO_FATAL_FAILURE(openExportMenu());
    // A protected PDF: the password asked first, the file readable only with it.
    ASSERT_TRUE(tap("E-Mail as protected PDF"));
    ASSERT_TRUE(waitFor("Enter password for PDF"));
    // The alert's field, clicked first as a person would when it shows no caret.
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
    EXPECT_TRUE(pdfInfo(pdf).empty()) << "the PDF opens without its password; encrypted: " << pdfInfo(pdf)["Encrypted"];
    EXPECT_EQ(pdfInfo(pdf, { "-upw", "secret" })["Pages"], "1");
    // The page as a JPEG.
    ASSERT_NO_FATAL_FAILURE(backToExportMenu());
    ASSERT_TRUE(tap("E-Mail as JPEG"));
    attachments = sendFromComposer("jpeg-composer");
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].type, "image/jpeg");
    EXPECT_TRUE(attachments[0].bytes.size() > 3 && attachments[0].bytes[0] == 0xFF && attachments[0].bytes[1] == 0xD8);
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
    EXPECT_TRUE(waitUntil([&] { return saved() == 1; }, 10)) << "no picture saved";
    keepPicture("saved");
    EXPECT_TRUE(running());
    keepPicture();
}

}  // namespace
}  // namespace folivan::testing
