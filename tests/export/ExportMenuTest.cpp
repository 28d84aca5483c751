/*
 * Drives the export menu and the upload service chooser row by row and checks what comes out:
 * mails in an outbox folder, files passed to other applications, print jobs, album pictures and
 * picker requests. A typical menu test adds a document, shows the menu for it, for a page or for a
 * text, chooses a row by its caption and reads the result back with GMime, a PDF tool or the JPEG
 * decoder. Counters, launched files and the outbox accumulate within a test, so loops clear them
 * or compare with an earlier value. Work that finishes later is awaited through the main loop
 * before it is checked.
 */
#include <glib.h>
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/Settings.h"
#include "export/SelectUploadServiceController.h"
#include "export/ServiceMakers.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/services/EvernoteSession.h"
#include "platform/services/MailComposer.h"
#include "platform/services/PrintInteractionController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/ViewRenderer.h"
#include "storage/Document.h"
#include "storage/DocumentPreset.h"
#include "storage/Page.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "tests/export/MenuFixture.h"
#include "tests/support/PdfReadBack.h"
#include "tests/support/Require.h"
#include "ui/forms/IconTextRow.h"
#include "ui/forms/TableSection.h"

namespace folivan::testing {
namespace {

// A message from the outbox as GMime reads it back.
struct ParsedMail {
    std::string subject;
    std::string from;
    std::string body;
    // One named part of the mail. The encoding tells how the part travelled, while data holds the
    // bytes after decoding, so a base64 PDF starts with %PDF here.
    struct Part {
        std::string fileName;
        std::string mimeType;
        std::string encoding;
        platform::Data data;
    };
    std::vector<Part> attachments;
};

// Copies one outbox file into plain values, so that no GMime object outlives the call. A file that
// cannot be opened or parsed records a failure and gives an empty ParsedMail. The checks are
// EXPECT with an explicit return, because ASSERT works only in functions that return void.
ParsedMail parseMail(const std::string& path) {
    g_mime_init();
    ParsedMail mail;
    GMimeStream* stream = g_mime_stream_file_open(path.c_str(), "r", nullptr);
    EXPECT_TRUE(stream);
    if (!stream) return mail;
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // Both references are given up before the null check, so the path for an unreadable message
    // releases them too. The message keeps what it needs of the stream.
    g_object_unref(parser);
    g_object_unref(stream);
    EXPECT_TRUE(message);
    if (!message) return mail;
    // A missing Subject header gives null, which a std::string must not be assigned from; the
    // field then stays empty.
    if (const char* subject = g_mime_message_get_subject(message)) mail.subject = subject;
    // The address list belongs to the message, but the string made from it is a new allocation and
    // has to be released with g_free.
    if (char* from = internet_address_list_to_string(g_mime_message_get_from(message), nullptr, FALSE)) {
        mail.from = from;
        g_free(from);
    }
    // The iterator descends into nested multiparts, so body and attachments are found at whatever
    // depth they sit.
    GMimePartIter* iter = g_mime_part_iter_new(GMIME_OBJECT(message));
    do {
        GMimeObject* current = g_mime_part_iter_get_current(iter);
        // In a do loop, continue jumps to the condition, so the iterator still advances past
        // containers and other objects that are not leaf parts.
        if (!current || !GMIME_IS_PART(current)) continue;
        GMimePart* part = GMIME_PART(current);
        GMimeContentType* type = g_mime_object_get_content_type(current);
        std::string mime = std::string(g_mime_content_type_get_media_type(type)) + "/" +
                           g_mime_content_type_get_media_subtype(type);
        GMimeStream* out = g_mime_stream_mem_new();
        // Writing the wrapper out undoes the transfer encoding, so the memory stream receives the
        // original file bytes and not base64 text.
        g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), out);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        // The byte array belongs to the memory stream, so its bytes are copied before the stream
        // is released.
        platform::Data data(bytes->data, bytes->data + bytes->len);
        g_object_unref(out);
        // A file name is what makes a part an attachment here. A text/plain part with a name
        // therefore does not overwrite the body, and of several unnamed ones the last would be
        // kept.
        if (const char* name = g_mime_part_get_filename(part)) {
            mail.attachments.push_back(
                { name, mime, g_mime_content_encoding_to_string(g_mime_part_get_content_encoding(part)),
                  data });
        } else if (mime == "text/plain") {
            mail.body = std::string(data.begin(), data.end());
        }
    } while (g_mime_part_iter_next(iter));
    g_mime_part_iter_free(iter);
    g_object_unref(message);
    return mail;
}

class ExportMenuTest : public MenuFixture {
protected:
    // Waits for the menu to present something, since the composer need not be there when the row's
    // action returns. The result is null if a different kind of controller was presented, so
    // callers assert it before use.
    std::shared_ptr<platform::MailComposer> composer(SendMenu& menu) {
        require(runMainLoopUntil([&] { return menu.presentedViewController() != nullptr; }),
                "the menu presented nothing");
        auto* presented = menu.presentedViewController();
        return presented ? std::dynamic_pointer_cast<platform::MailComposer>(presented->shared_from_this())
                         : nullptr;
    }

    // Gives an empty string when no alert was shown, so a comparison with an expected text fails
    // cleanly instead of reading the back of an empty list.
    std::string lastAlertMessage() {
        auto shown = alerts();
        return shown.empty() ? std::string() : shown.back()->message();
    }
};

// Compares whole sections, so a missing row, an extra row and a wrong order all fail. The third
// case passes a document and a text together: the text decides the mail, open and print rows,
// while the document still supplies the title and the upload row. The bare text gets neither,
// although every service is signed in.
TEST_F(ExportMenuTest, TheRowsFollowWhatTheMenuWasGiven) {
    std::string threePages = addPagedDocument(3);
    std::string single = addPagedDocument(1);
    struct Case {
        std::string name;
        std::function<void()> signIn;
        std::optional<std::string> document, page, text;
        std::vector<std::vector<std::string>> sections;
        std::string title;
    };
    std::vector<Case> cases = {
        { "a page, every service",
          [&] { signInEverywhere(); },
          std::nullopt,
          firstPage(single),
          std::nullopt,
          { { "E-Mail as PDF", "E-Mail as protected PDF", "E-Mail as JPEG" },
            { "Save to Camera Roll" },
            { "Upload to Evernote", "Upload to Dropbox", "Upload to Google Drive", "Upload to WebDAV" },
            { "Open in (PDF)", "Open in (JPEG)" },
            { "Print" } },
          "Export Page" },
        { "a document of 3 pages, no service",
          [&] {},
          threePages,
          std::nullopt,
          std::nullopt,
          { { "E-Mail as PDF", "E-Mail as protected PDF", "E-Mail as JPEGs" },
            { "Open in (PDF)" },
            { "Print" } },
          "Export Pages (3)" },
        { "a document's text, Dropbox only",
          [&] {
              // Everything is switched on and three services are taken away again, which leaves
              // Dropbox. Evernote goes by ending its session, the other two by a setting.
              signInEverywhere();
              platform::EvernoteSession::shared().logout();
              Settings::setIsGoogleDriveEnabled(false);
              Settings::setIsWebDAVEnabled(false);
          },
          threePages,
          std::nullopt,
          "Recognised words",
          { { "E-Mail as Text" }, { "Upload to Dropbox" }, { "Open in (TXT)" }, { "Print (Text only)" } },
          "Export Pages (3)" },
        { "a bare text",
          [&] { signInEverywhere(); },
          std::nullopt,
          std::nullopt,
          "Recognised words",
          { { "E-Mail as Text" }, { "Open in (TXT)" }, { "Print (Text only)" } },
          "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sign-ins outlast a case. Without this the second case, whose signIn does nothing, would
        // still show the upload rows of the first.
        signOutEverywhere();
        c.signIn();
        auto menu = showMenu(c.document, c.page, c.text);
        EXPECT_EQ(sections(*menu), c.sections);
        EXPECT_EQ(menu->title(), c.title);
        m_rootScreen->dismissViewController(false);
        settle();
    }
}

// Goes through the bar button's own action instead of dismissing the menu from outside, so the
// button's wiring is covered as well.
TEST_F(ExportMenuTest, CloseTakesTheMenuAway) {
    auto menu = showMenu(addPagedDocument(1), std::nullopt);
    auto close = menu->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->title(), "Close");
    close->tap();
    settle();
    EXPECT_FALSE(menuIsPresented());
}

// Logical sections have fixed numbers, displayed ones close the gaps. With no album row and no
// upload row for this document, logical 0, 3 and 4 appear as displayed 0, 1 and 2.
TEST_F(ExportMenuTest, EmptyLogicalSectionsAreSkippedInTheDisplayedOnes) {
    auto menu = showMenu(addPagedDocument(3), std::nullopt);
    EXPECT_EQ(menu->getRealSection(0), 0);
    EXPECT_EQ(menu->getRealSection(3), 1);
    EXPECT_EQ(menu->getRealSection(4), 2);
    // The opposite direction: a displayed position leads to a button. Section 0 holds the three
    // mail rows, buttons 0 to 2, so the first row of displayed section 1 is button 3.
    EXPECT_EQ(menu->getRealIndex(platform::IndexPath::forRow(0, 1)), menu->buttons()[3]);
    EXPECT_EQ(menu->getRealIndex(platform::IndexPath::forRow(0, 1))->name(), "Open in (PDF)");
    EXPECT_EQ(menu->getRealIndex(platform::IndexPath::forRow(0, 2))->name(), "Print");
}

// Each mail row has to stop at the alert, before a composer appears, a file reaches the outbox or
// a counter moves.
TEST_F(ExportMenuTest, WithoutMailSetUpNothingIsWrittenOrCounted) {
    configureMail(false);
    std::string uuid = addPagedDocument(2);
    auto menu = showMenu(uuid, std::nullopt);
    for (const char* row : { "E-Mail as PDF", "E-Mail as protected PDF", "E-Mail as JPEGs" }) {
        choose(*menu, row);
        settle();
        EXPECT_EQ(lastAlertMessage(),
                  "Please configure Mail first.\n"
                  "Here mail is set up by mail_outbox and mail_sender in configuration.plist.")
            << row;
        // The alert is closed before the next row is chosen, so that each round starts from the
        // bare menu.
        alerts().back()->dismissWithClickedButtonIndex(0, false);
    }
    EXPECT_FALSE(menu->presentedViewController());
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(counter("send_email_pdf") + counter("send_email_jpeg"), 0);
}

// Sends a real mail for three inputs: the plain row, the protected row with an empty password, and
// the protected row with "pw". Only the last may give a locked file and raise the protected
// counter; an empty password counts and behaves like the plain row.
TEST_F(ExportMenuTest, APdfMailAttachesThePdfProtectedOnlyByAPassword) {
    std::string uuid = addPagedDocument(2);
    struct Case {
        std::optional<std::string> password;  // nothing: the plain row
        std::string counter;
        bool protectedFile;
    };
    for (const Case& c : { Case{ std::nullopt, "send_email_pdf", false }, Case{ "", "send_email_pdf", false },
                           Case{ "pw", "send_email_pdf_prot", true } }) {
        SCOPED_TRACE(c.password.value_or("(plain row)"));
        // Mails of earlier rounds are removed, because each round expects exactly one file in the
        // outbox.
        for (const auto& file : outbox()) std::filesystem::remove(file);
        // The first two cases raise the same counter, so the check is for an increase of one over
        // this value and not for a fixed number.
        std::int64_t before = counter(c.counter);
        auto menu = showMenu(uuid, std::nullopt);
        if (c.password) {
            choose(*menu, "E-Mail as protected PDF");
            auto prompt = alerts().back();
            EXPECT_EQ(prompt->message(), "Enter password for PDF");
            ASSERT_TRUE(prompt->textFieldAtIndex(0));
            EXPECT_TRUE(prompt->textFieldAtIndex(0)->isSecureTextEntry());
            prompt->textFieldAtIndex(0)->setText(*c.password);
            // Index 1 is the confirming button and 0 cancels. Dismissing by index does not go
            // through a tap on "Ok", which is how the empty password gets past the prompt here.
            prompt->dismissWithClickedButtonIndex(1, true);
        } else {
            choose(*menu, "E-Mail as PDF");
        }
        auto mail = composer(*menu);
        ASSERT_TRUE(mail);
        EXPECT_EQ(counter(c.counter), before + 1);
        // The composer is open and nothing has been sent, yet the export folder is already gone:
        // the attachment must be held in memory by now.
        EXPECT_EQ(exportFoldersLeft(), 0);
        mail->setToRecipients({ "boss@example.org" });
        mail->send();
        settle();
        ASSERT_EQ(outbox().size(), 1u);
        ParsedMail parsed = parseMail(outbox().front());
        EXPECT_EQ(parsed.subject, "Quarterly Report");
        EXPECT_NE(parsed.from.find("user@example.org"), std::string::npos);
        EXPECT_EQ(parsed.body, "Sent from Folivan");
        ASSERT_EQ(parsed.attachments.size(), 1u);
        EXPECT_EQ(parsed.attachments[0].fileName, "Quarterly Report.pdf");
        EXPECT_EQ(parsed.attachments[0].mimeType, "application/pdf");
        EXPECT_EQ(parsed.attachments[0].encoding, "base64");
        std::string pdf = platform::Sandbox::root() + "/read.pdf";
        ASSERT_TRUE(platform::writeFileAtomically(pdf, parsed.attachments[0].data));
        // pdfInfo returns nothing for a file it cannot open without a password, so an empty result
        // is expected exactly when the file is protected.
        EXPECT_EQ(pdfInfo(pdf).empty(), c.protectedFile);
        if (c.protectedFile) {
            // The page count shows that the typed password opens the file and that both pages are
            // in it.
            EXPECT_EQ(pdfInfo(pdf, { "-upw", "pw" })["Pages"], "2");
        }
        // On a phone the menu stays after the composer closes.
        EXPECT_TRUE(menuIsPresented());
        m_rootScreen->dismissViewController(false);
        settle();
    }
}

// Covers both ways out before sending. The same menu is used twice, which also shows that a
// cancelled prompt leaves it working.
TEST_F(ExportMenuTest, CancellingThePromptOrTheComposerSendsNothing) {
    auto menu = showMenu(addPagedDocument(1), std::nullopt);
    choose(*menu, "E-Mail as protected PDF");
    alerts().back()->dismissWithClickedButtonIndex(0, true);
    settle();
    EXPECT_FALSE(menu->presentedViewController());

    choose(*menu, "E-Mail as PDF");
    auto mail = composer(*menu);
    ASSERT_TRUE(mail);
    mail->cancel();
    settle();
    EXPECT_TRUE(outbox().empty());
    EXPECT_FALSE(menu->presentedViewController());
    EXPECT_EQ(exportFoldersLeft(), 0);
}

// Works through the keyboard and injected touches instead of setting the field's text, so focus,
// layout and the state of the "Ok" button are tested too.
TEST_F(ExportMenuTest, ThePasswordPromptTakesKeysAtOnceAndWantsAPasswordBeforeOk) {
    auto menu = showMenu(addPagedDocument(1), std::nullopt);
    choose(*menu, "E-Mail as protected PDF");
    auto prompt = alerts().back();
    auto field = prompt->textFieldAtIndex(0);
    ASSERT_TRUE(field);
    EXPECT_EQ(platform::Keyboard::shared().firstResponder(), field.get()) << "the field waits for a click";
    // The prompt stands above the keys, its buttons within reach.
    for (const auto& button :
         prompt->findViews([](const platform::View& v) { return v.typeName() == "Button"; }))
        EXPECT_LE(button->convertRect(button->bounds(), nullptr).maxY(),
                  platform::Keyboard::shared().frame().y());
    platform::TouchInjector finger(*m_window);
    // Empty, "Ok" does nothing: no mail of an unprotected file under the protected row's name.
    auto stillAsked = [&] {
        finger.tapText("Ok");
        settle();
        return prompt->isVisible() && !menu->presentedViewController();
    };
    EXPECT_TRUE(stillAsked());
    // Typed and erased again, it is empty once more.
    platform::Keyboard::shared().type("x");
    platform::Keyboard::shared().deleteBackward();
    EXPECT_TRUE(stillAsked());
    platform::Keyboard::shared().type("pw");
    // This time the tap must be accepted: the field holds "pw", and nothing is left of the erased
    // "x".
    ASSERT_TRUE(finger.tapText("Ok"));
    auto mail = composer(*menu);
    ASSERT_TRUE(mail);
    ASSERT_EQ(mail->attachments().size(), 1u);
    std::string pdf = platform::Sandbox::root() + "/typed.pdf";
    ASSERT_TRUE(platform::writeFileAtomically(pdf, mail->attachments()[0].data));
    // Opening must fail without the password and succeed with it. The first check alone would also
    // pass for a damaged file.
    EXPECT_TRUE(pdfInfo(pdf).empty()) << "the PDF opens without the typed password";
    EXPECT_EQ(pdfInfo(pdf, { "-upw", "pw" })["Pages"], "1");
}

// Pages are numbered from 1 only when there are several. A document of one page gives "Quarterly
// Report.jpg", ten pages give "-1" to "-10" without leading zeros, and a single page taken from a
// document of three gets no number.
TEST_F(ExportMenuTest, JpegMailsNameThePagesAfterTheDocument) {
    struct Case {
        int pages;
        bool fromPage;
        std::vector<std::string> names;
    };
    std::vector<std::string> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back("Quarterly Report-" + std::to_string(i) + ".jpg");
    for (const Case& c : { Case{ 1, false, { "Quarterly Report.jpg" } }, Case{ 10, false, ten },
                           Case{ 3, true, { "Quarterly Report.jpg" } } }) {
        std::string uuid = addPagedDocument(c.pages);
        auto menu = c.fromPage ? showMenu(std::nullopt, firstPage(uuid)) : showMenu(uuid, std::nullopt);
        choose(*menu, c.fromPage ? "E-Mail as JPEG" : "E-Mail as JPEGs");
        auto mail = composer(*menu);
        ASSERT_TRUE(mail);
        std::vector<std::string> names;
        for (const auto& attachment : mail->attachments()) {
            EXPECT_EQ(attachment.mimeType, "image/jpeg");
            EXPECT_TRUE(platform::JpegCodec::decode(attachment.data));
            names.push_back(attachment.fileName);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(mail->subject(), "Quarterly Report");
        mail->cancel();
        m_rootScreen->dismissViewController(false);
        settle();
    }
    // One count for each of the three mails, not for each of the twelve attached pictures. The
    // mails were cancelled, so the count is made before sending.
    EXPECT_EQ(counter("send_email_jpeg"), 3);
}

// The text comes first and the signature follows on a line of its own. A PDF mail, by contrast,
// has the signature as its whole body.
TEST_F(ExportMenuTest, ATextMailHasTheTextAndNoSubject) {
    auto menu = showMenu(std::nullopt, std::nullopt, "Recognised words");
    choose(*menu, "E-Mail as Text");
    auto mail = composer(*menu);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->messageBody(), "Recognised words\nSent from Folivan");
    EXPECT_TRUE(mail->subject().empty());
    EXPECT_TRUE(mail->attachments().empty());
}

// Uses a text mail, which needs no document, to reach the sending step. The failure must be
// reported even though the tablet closes the menu along with the composer.
TEST_F(ExportMenuTest, AFailedMailIsReportedAndATabletClosesTheMenu) {
    useIdiom(true);
    // The outbox is pointed at a folder that does not exist, so the composer still opens and the
    // failure comes only when the mail is written.
    configureMail(true, m_outbox + "/missing");
    auto menu = showMenu(std::nullopt, std::nullopt, "Recognised words");
    choose(*menu, "E-Mail as Text");
    auto mail = composer(*menu);
    ASSERT_TRUE(mail);
    mail->setToRecipients({ "boss@example.org" });
    mail->send();
    settle();
    EXPECT_EQ(lastAlertMessage(), "Could not create new email.");
    EXPECT_FALSE(menuIsPresented());
}

// The menu was given a page, yet each request has to name the document that the page belongs to
// and ask for Document mode.
TEST_F(ExportMenuTest, APagesUploadRowsHandThePickerItsDocument) {
    signInEverywhere();
    std::vector<PickerRequest> requests;
    // Replaces the picker of each upload type with a plain controller that records its request, so
    // no service is contacted.
    for (std::int32_t type : { 1, 2, 3, 4 }) {
        ServiceMakers::setPickerMaker(type, [&requests](const PickerRequest& request) {
            requests.push_back(request);
            return std::make_shared<platform::ViewController>();
        });
    }
    std::string uuid = addPagedDocument(2);
    auto menu = showMenu(std::nullopt, firstPage(uuid));
    for (const char* row :
         { "Upload to Evernote", "Upload to Dropbox", "Upload to Google Drive", "Upload to WebDAV" }) {
        choose(*menu, row);
        settle();
        EXPECT_NE(m_navigation->topViewController(), menu) << row;
        // Each picker is pushed over the menu. It is popped again so that the next row is chosen
        // with the menu on top.
        m_navigation->popViewController(false);
        settle();
    }
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.mode, PickerRequest::Mode::Document);
        EXPECT_EQ(request.documentUUID, uuid);
    }
    // Without a maker (or a Drive authorisation) the row does nothing.
    ServiceMakers::reset();
    choose(*menu, "Upload to Google Drive");
    settle();
    EXPECT_EQ(m_navigation->topViewController(), menu);
}

// Saves the same page twice. The second picture must get a name of its own and not overwrite the
// first. The menu closes after each save, so it is shown anew in every round.
TEST_F(ExportMenuTest, TwoSavesToThePhotoAlbumMakeTwoFiles) {
    std::string page = firstPage(addPagedDocument(1));
    for (int i = 0; i < 2; ++i) {
        auto menu = showMenu(std::nullopt, page);
        choose(*menu, "Save to Camera Roll");
        settle();
        EXPECT_FALSE(menuIsPresented());
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_pictures + "/Folivan"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    // Decoding shows that both files are complete pictures and not just two directory entries.
    for (const auto& file : files) EXPECT_TRUE(platform::JpegCodec::decodeFile(file));
    EXPECT_EQ(counter("send_save_roll"), 2);
}

// The path is settled when the application list opens, but a file may be left there neither after
// a dismissal nor after a launch. Its content is therefore checked through the copy that the
// fixture records at launch.
TEST_F(ExportMenuTest, OpenInWritesTheFileOnlyForAPickedApplication) {
    std::string uuid = addPagedDocument(2);
    auto menu = showMenu(uuid, std::nullopt);
    choose(*menu, "Open in (PDF)");
    ASSERT_TRUE(menu->interactionController());
    std::string path = menu->interactionController()->URL();
    EXPECT_EQ(std::filesystem::path(path).filename(), "Quarterly Report.pdf");
    menu->interactionController()->dismissMenu(true);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(m_launched.empty());

    choose(*menu, "Open in (PDF)");
    // The path is read again, because the second choice starts a new export.
    path = menu->interactionController()->URL();
    menu->interactionController()->chooseApplication("org.example.Viewer.desktop");
    ASSERT_EQ(m_launchedContents.size(), 1u);
    // A result of 0 from rfind with start position 0 means that the text begins with the PDF
    // signature.
    EXPECT_EQ(m_launchedContents[0].rfind("%PDF", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(counter("send_openin_pdf"), 1);
    // A launch raises two counters, one for the format and one with the application's identifier
    // appended. The dismissed list before it raised neither, so both stand at 1.
    EXPECT_EQ(counter("send_openin_pdf_org.example.Viewer.desktop"), 1);
    settle();
    EXPECT_TRUE(menuIsPresented());
}

// Opens two rows in a row without dismissing the first list, then launches from the second.
TEST_F(ExportMenuTest, APagesJpegOpensUnderItsDocumentsNameAndASecondRowReplacesTheFirst) {
    auto menu = showMenu(std::nullopt, firstPage(addPagedDocument(3)));
    choose(*menu, "Open in (PDF)");
    auto first = menu->interactionController();
    ASSERT_TRUE(first && first->isMenuVisible());
    choose(*menu, "Open in (JPEG)");
    // Choosing another row has to take the first list away, or two lists would compete for the
    // same menu.
    EXPECT_FALSE(first->isMenuVisible());
    auto second = menu->interactionController();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(std::filesystem::path(second->URL()).filename(), "Quarterly Report.jpg");
    second->chooseApplication("org.example.Viewer.desktop");
    ASSERT_EQ(m_launchedContents.size(), 1u);
    const std::string& jpeg = m_launchedContents[0];
    EXPECT_TRUE(platform::JpegCodec::decode(platform::Data(jpeg.begin(), jpeg.end())));
    EXPECT_EQ(counter("send_openin_jpeg"), 1);
    // The PDF list was shown but nothing was picked from it, so it does not count.
    EXPECT_EQ(counter("send_openin_pdf"), 0);
}

// With no document to take a title from, the file gets a fixed name. The content must be the bare
// text, without the signature that a mail adds.
TEST_F(ExportMenuTest, TheTextOpensInAFileOfItsOwnName) {
    auto menu = showMenu(std::nullopt, std::nullopt, "Recognised words");
    choose(*menu, "Open in (TXT)");
    ASSERT_TRUE(menu->interactionController());
    EXPECT_EQ(std::filesystem::path(menu->interactionController()->URL()).filename(),
              "Unnamed text file.txt");
    menu->interactionController()->chooseApplication("org.example.Viewer.desktop");
    ASSERT_EQ(m_launchedContents.size(), 1u);
    EXPECT_EQ(m_launchedContents[0], "Recognised words");
    EXPECT_EQ(counter("send_openin_txt"), 1);
}

// Runs the same row twice, once cancelled and once printed. The export folder has to go in both
// cases, but the counter moves only for the second.
TEST_F(ExportMenuTest, PrintingCountsOnlyACompletedJobAndAlwaysRemovesTheFile) {
    std::string uuid = addPagedDocument(1);
    auto menu = showMenu(uuid, std::nullopt);
    auto& printer = platform::PrintInteractionController::shared();
    choose(*menu, "Print");
    // The printer object is shared and the job is prepared before it appears, so the test waits
    // for it instead of checking at once.
    ASSERT_TRUE(runMainLoopUntil([&] { return printer.isPresented(); }));
    EXPECT_TRUE(printer.showsPageRange());
    printer.cancel();
    EXPECT_EQ(counter("send_print"), 0);
    EXPECT_EQ(exportFoldersLeft(), 0);

    choose(*menu, "Print");
    ASSERT_TRUE(runMainLoopUntil([&] { return printer.isPresented(); }));
    printer.print("Office");
    EXPECT_EQ(m_printed, (std::vector<std::string>{ "Office application/pdf" }));
    // The file was still on disk when the job was handed over. Removing it earlier would give the
    // printer a path to nothing.
    EXPECT_EQ(m_printedFileExisted, (std::vector<bool>{ true }));
    EXPECT_EQ(counter("send_print"), 1);
    EXPECT_EQ(exportFoldersLeft(), 0);
    settle();
    EXPECT_TRUE(menuIsPresented());
}

// A name that one folder entry holds, made of the title's first whole characters and the suffix.
void expectNameOfTitle(const std::string& name, const std::string& title, const std::string& suffix) {
    // The byte length goes into any failure message, which is more useful than a name of several
    // hundred characters.
    SCOPED_TRACE(name.size());
    EXPECT_LE(name.size(), platform::maxFileNameBytes);
    // A cut in the middle of a multibyte character leaves invalid UTF-8, and this check catches
    // it.
    EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
    // Guards the subtractions below: they are unsigned and would wrap around for a name shorter
    // than its suffix.
    ASSERT_GE(name.size(), suffix.size());
    EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
    const std::string kept = name.substr(0, name.size() - suffix.size());
    // What is left of the name must be an unchanged beginning of the title. The last check expects
    // a title that had to be cut; a short one would leave too much room and fail it.
    EXPECT_EQ(title.substr(0, kept.size()), kept);
    // Cut only where the next character would not fit (one is at most four bytes).
    EXPECT_GT(kept.size() + suffix.size() + 4, platform::maxFileNameBytes);
}

// Takes each title through all four ways a file name is used: PDF mail, numbered JPEG mail,
// opening and printing. Every one of them must still deliver its file.
TEST_F(ExportMenuTest, LongTitlesAreMailedOpenedAndPrintedUnderNamesThatFitAFolder) {
    std::string cjk;  // 90 characters of three bytes
    for (int i = 0; i < 45; ++i) cjk += "\u8ACB\u6C42";
    // One-byte characters, three-byte characters (45 times 2 makes 90, or 270 bytes) and a title
    // far beyond the limit. The second is the one where a cut by bytes could split a character.
    const std::string titles[] = { std::string(255, 'R'), cjk, std::string(10240, 'k') };
    auto& printer = platform::PrintInteractionController::shared();
    for (const auto& title : titles) {
        SCOPED_TRACE(std::to_string(title.size()) + " bytes");
        const std::string uuid = addPagedDocument(2, title);
        auto menu = showMenu(uuid, std::nullopt);

        // The outbox is emptied for each title, since exactly one mail is expected below.
        for (const auto& file : outbox()) std::filesystem::remove(file);
        choose(*menu, "E-Mail as PDF");
        auto mail = composer(*menu);
        ASSERT_TRUE(mail) << lastAlertMessage();
        mail->setToRecipients({ "boss@example.org" });
        mail->send();
        settle();
        ASSERT_EQ(outbox().size(), 1u);
        ParsedMail parsed = parseMail(outbox().front());
        ASSERT_EQ(parsed.attachments.size(), 1u);
        expectNameOfTitle(parsed.attachments[0].fileName, title, ".pdf");
        EXPECT_EQ(std::string(parsed.attachments[0].data.begin(), parsed.attachments[0].data.end())
                      .rfind("%PDF", 0),
                  0u);
        m_rootScreen->dismissViewController(false);
        settle();

        menu = showMenu(uuid, std::nullopt);
        choose(*menu, "E-Mail as JPEGs");
        mail = composer(*menu);
        ASSERT_TRUE(mail);
        ASSERT_EQ(mail->attachments().size(), 2u);
        // The page number counts as part of the suffix, so shortening takes from the title and the
        // two names stay different.
        expectNameOfTitle(mail->attachments()[0].fileName, title, "-1.jpg");
        expectNameOfTitle(mail->attachments()[1].fileName, title, "-2.jpg");
        mail->cancel();
        m_rootScreen->dismissViewController(false);
        settle();

        menu = showMenu(uuid, std::nullopt);
        choose(*menu, "Open in (PDF)");
        ASSERT_TRUE(menu->interactionController());
        expectNameOfTitle(std::filesystem::path(menu->interactionController()->URL()).filename().string(),
                          title, ".pdf");
        // Launches pile up over the titles, so the test looks for one more than before.
        const size_t launched = m_launchedContents.size();
        menu->interactionController()->chooseApplication("org.example.Viewer.desktop");
        ASSERT_EQ(m_launchedContents.size(), launched + 1);
        EXPECT_EQ(m_launchedContents.back().rfind("%PDF", 0), 0u) << "the file was written and opened";

        choose(*menu, "Print");
        ASSERT_TRUE(runMainLoopUntil([&] { return printer.isPresented(); })) << lastAlertMessage();
        printer.print("Office");
        ASSERT_FALSE(m_printedFileExisted.empty());
        // Looks at the newest job only, because the list also holds those of the earlier titles.
        EXPECT_TRUE(m_printedFileExisted.back());
        m_rootScreen->dismissViewController(false);
        settle();
    }
}

// Swaps in backends with no applications and no printers. Each row must then explain what is
// missing, present nothing and clean up its export folder.
TEST_F(ExportMenuTest, WithoutAnApplicationOrAPrinterTheRowsSayWhatIsMissing) {
    platform::DocumentInteractionController::setBackend(
        { [](const std::string&) { return std::vector<platform::OpenInApplication>{}; },
          [](const std::string&, const std::string&) { return false; } });
    platform::PrintInteractionController::setBackend(
        { [] { return std::vector<std::string>{}; },
          [](const std::string&, const std::string&, const std::string&) {
              return std::optional<std::string>();
          } });
    std::string uuid = addPagedDocument(1);
    auto menu = showMenu(uuid, std::nullopt);
    struct Case {
        const char* row;
        const char* message;
    } cases[] = {
        { "Open in (PDF)", "No application on this computer opens PDF files." },
        { "Print", "No printer is set up. Add one in the system's printer settings." },
    };
    for (const auto& c : cases) {
        choose(*menu, c.row);
        settle();
        EXPECT_EQ(lastAlertMessage(), c.message) << c.row;
        alerts().back()->dismissWithClickedButtonIndex(0, false);
    }
    EXPECT_FALSE(platform::PrintInteractionController::shared().isPresented());
    EXPECT_EQ(exportFoldersLeft(), 0);
}

// Text goes out as text/plain under a counter of its own, and no page range is offered. The job is
// expected as soon as the row has been chosen, without the wait that the PDF jobs above use.
TEST_F(ExportMenuTest, TheTextPrintsAsPlainText) {
    auto menu = showMenu(std::nullopt, std::nullopt, "Recognised words");
    choose(*menu, "Print (Text only)");
    auto& printer = platform::PrintInteractionController::shared();
    ASSERT_TRUE(printer.isPresented());
    EXPECT_FALSE(printer.showsPageRange());
    printer.print("Office");
    EXPECT_EQ(m_printed, (std::vector<std::string>{ "Office text/plain" }));
    EXPECT_EQ(counter("send_print_text"), 1);
}

// Tests for the screen that picks the upload destination of a category. It shares the menu's
// fixture for services and the window, but puts its own navigation stack on screen.
class ChooserTest : public MenuFixture {
protected:
    std::shared_ptr<SelectUploadServiceController> showChooser(const std::string& presetUUID) {
        auto chooser = std::make_shared<SelectUploadServiceController>();
        chooser->setPresetUUID(presetUUID);
        // A plain controller lies beneath the chooser, so there is something to go back to when a
        // choice closes it.
        m_navigation =
            std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        m_window->setRootViewController(m_navigation);
        m_navigation->pushViewController(chooser, false);
        settle();
        return chooser;
    }

    // Reads the captions of the first section only. The cast is unchecked and relies on each row
    // there being an IconTextRow.
    static std::vector<std::string> rows(SelectUploadServiceController& chooser) {
        std::vector<std::string> names;
        for (const auto& row : *chooser.tableSections().at(0))
            names.push_back(std::static_pointer_cast<IconTextRow>(row)->name());
        return names;
    }
};

// Starts with nothing signed in, signs in while the chooser exists and expects the new rows once
// it is on top again. "None" stays first and the services follow in alphabetical order.
TEST_F(ChooserTest, TheRowsFollowTheSignedInServices) {
    auto chooser = showChooser(DocumentPreset::classUuid);
    EXPECT_EQ(chooser->title(), "Select Upload Service");
    EXPECT_EQ(rows(*chooser), (std::vector<std::string>{ "None" }));

    signInEverywhere();
    std::vector<PickerRequest> requests;
    ServiceMakers::setPickerMaker(UploadTypeWebDAV, [&requests](const PickerRequest& request) {
        requests.push_back(request);
        return std::make_shared<platform::ViewController>();
    });
    // Pushing a controller and popping it makes the chooser appear again, which is when the rows
    // are expected to be up to date.
    auto picker = std::make_shared<platform::ViewController>();
    m_navigation->pushViewController(picker, false);
    settle();
    m_navigation->popViewController(false);
    settle();
    EXPECT_EQ(rows(*chooser),
              (std::vector<std::string>{ "None", "Dropbox", "Evernote", "Google Drive", "WebDAV" }));

    chooser->actionUploadToWebDAV();
    settle();
    ASSERT_EQ(requests.size(), 1u);
    // The chooser asks for Category mode with the preset's identifier, where the export menu asks
    // for Document mode with a document's.
    EXPECT_EQ(requests[0].mode, PickerRequest::Mode::Category);
    EXPECT_EQ(requests[0].presetUUID, DocumentPreset::classUuid);
    // No maker: nothing opens.
    auto top = m_navigation->topViewController();
    // Dropbox is signed in but has no maker here, so the action must leave the stack as it is.
    chooser->actionOpenDropboxFolders();
    settle();
    EXPECT_EQ(m_navigation->topViewController(), top);
}

// Gives the category a WebDAV destination first, so that there is something to clear.
TEST_F(ChooserTest, NoneClearsTheCategorysDestinationAndGoesBack) {
    auto preset = PresetManager::instance().presetForCategoryUUID(DocumentPreset::classUuid);
    preset->setAutomaticTarget(UploadTarget::initWithName("Server", { "/scans" }, UploadTypeWebDAV));
    auto chooser = showChooser(DocumentPreset::classUuid);
    chooser->actionNoTarget();
    settle();
    // The preset is then fetched again from the manager, so the check covers what the manager
    // hands out and not only the local object.
    EXPECT_NE(m_navigation->topViewController(), chooser);
    EXPECT_FALSE(
        PresetManager::instance().presetForCategoryUUID(DocumentPreset::classUuid)->automaticTarget());
}

// Pictures of the screens for people to look at, in the test's working folder.
TEST_F(ExportMenuTest, PicturesOfTheScreensAreWritten) {
    signInEverywhere();
    std::string uuid = addPagedDocument(2);
    // Draws the whole window at scale 1 into the working folder. The checks cover only that a file
    // was written, not how it looks.
    auto write = [&](const std::string& name) {
        std::string path = std::filesystem::current_path().string() + "/" + name;
        EXPECT_TRUE(platform::ViewRenderer::writePNG(*m_window, path, 1.0));
        EXPECT_TRUE(std::filesystem::exists(path));
    };
    auto menu = showMenu(std::nullopt, firstPage(uuid));
    write("export_menu_page.png");
    choose(*menu, "E-Mail as protected PDF");
    settle();
    write("export_password_prompt.png");
    // The prompt is closed before the menu below it, so that it does not appear in the next
    // picture.
    alerts().back()->dismissWithClickedButtonIndex(0, false);
    m_rootScreen->dismissViewController(false);
    settle();
    showMenu(uuid, std::nullopt, "Recognised words");
    write("export_menu_text.png");
    m_rootScreen->dismissViewController(false);
    settle();

    auto chooser = std::make_shared<SelectUploadServiceController>();
    chooser->setPresetUUID(DocumentPreset::classUuid);
    // Here the chooser is the root of its stack, unlike in showChooser, since nothing goes back
    // from it.
    m_navigation = std::make_shared<platform::NavigationController>(chooser);
    m_window->setRootViewController(m_navigation);
    settle();
    write("export_destination_chooser.png");
}

}  // namespace
}  // namespace folivan::testing
