/*
 * Drives the mail composer from its settings to the file it leaves in the outbox folder, first
 * through its setters and later through taps on a presented screen. The composer takes its outbox
 * and sender from the configuration, so tests write that property list before they expect a send
 * to succeed. A recording delegate collects the results, and a listing of the outbox shows how
 * many messages were written. The messages are then read back with GMime, with Python's email
 * package or as raw text, so the composer's output is judged by other code than its own.
 */
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "tests/platform/ui/ScreenFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

// Keeps the results in the order they arrive and drops the error text. One instance can therefore
// serve two composers in turn, and a result reported twice shows up as an extra element.
class Finished : public MailComposerDelegate {
public:
    void mailComposeControllerDidFinish(MailComposer&, MailComposeResult result,
                                        const std::optional<std::string>&) override {
        results.push_back(result);
    }
    std::vector<MailComposeResult> results;
};

class MailComposerTest : public folivan::testing::ScreenFixture {
protected:
    // Callers pass every key they need in one dictionary. A failed assertion here leaves only this
    // helper, and the calling test goes on.
    void configure(const Dictionary& settings) {
        ASSERT_TRUE(PropertyList::write(Value(settings), Sandbox::configurationPath()));
    }
    std::string outbox() const { return Sandbox::root() + "/outbox"; }
    // Mail set up with an outbox that exists, and a plain screen in the window to present the composer.
    std::shared_ptr<ViewController> presenterWithMail() {
        std::filesystem::create_directories(outbox());
        configure(
            { { "mail_outbox", Value(outbox()) }, { "mail_sender", Value(std::string("me@example.org")) } });
        auto root = std::make_shared<ViewController>();
        m_window->setRootViewController(root);
        settle();
        return root;
    }
    // The error code overload turns a missing folder into an empty list instead of an exception,
    // which the cancel test relies on because it never creates the outbox. Hidden files are listed
    // too, so a temporary file left behind changes the count. The order is unspecified, so callers
    // take front() only after asserting that there is exactly one entry.
    std::vector<std::string> messages() const {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(outbox(), error))
            files.push_back(entry.path());
        return files;
    }
};

TEST_F(MailComposerTest, MailCanBeSentOnlyWithAnOutboxAndASender) {
    EXPECT_FALSE(MailComposer::canSendMail());
    // The test does not create the outbox folder, so the answer turns on the two settings: an
    // outbox without a sender is still not enough.
    configure({ { "mail_outbox", Value(outbox()) } });
    EXPECT_FALSE(MailComposer::canSendMail());
    configure(
        { { "mail_outbox", Value(outbox()) }, { "mail_sender", Value(std::string("me@example.org")) } });
    EXPECT_TRUE(MailComposer::canSendMail());
}

TEST_F(MailComposerTest, SendWritesOneMessageWhoseHeadersCannotBeForged) {
    std::filesystem::create_directories(outbox());
    configure(
        { { "mail_outbox", Value(outbox()) }, { "mail_sender", Value(std::string("Me <me@example.org>")) } });
    auto delegate = std::make_shared<Finished>();
    auto composer = std::make_shared<MailComposer>();
    composer->setMailComposeDelegate(delegate);
    composer->setToRecipients({ "you@example.org" });
    // Written as it stands, the line break would end the Subject and start a Bcc header of its
    // own. The attachment name below carries a line break for the same reason.
    composer->setSubject("Überweisung\r\nBcc: thief@example.org");
    composer->setMessageBody("Grüße", false);
    composer->addAttachmentData(Data{ 0, 1, 2, 255 }, "application/octet-stream", "Zähler\n.bin");
    composer->send();
    // The second call must do nothing: the checks below expect one result and one file.
    composer->send();
    EXPECT_EQ(delegate->results, (std::vector<MailComposeResult>{ MailComposeResult::Sent }));
    ASSERT_EQ(messages().size(), 1u);

    auto raw = readFile(messages().front());
    ASSERT_TRUE(raw);
    std::string text(raw->begin(), raw->end());
    // Headers are plain ASCII: encoded words carry the rest.
    std::string headers = text.substr(0, text.find("\n\n"));
    // The unsigned type matters: the byte 0xC3 that begins "ü" would be -61 as a signed char and
    // pass the comparison.
    for (unsigned char c : headers) EXPECT_LT(c, 0x80);
    // The leading newline limits the search to the start of a line, since the words "Bcc:" may
    // still stand inside the Subject.
    EXPECT_EQ(headers.find("\nBcc:"), std::string::npos);

    g_mime_init();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    ASSERT_TRUE(message);
    // GMime returns the decoded subject. The two spaces are the carriage return and the line feed,
    // each replaced by one space.
    EXPECT_STREQ(g_mime_message_get_subject(message), "Überweisung  Bcc: thief@example.org");
    EXPECT_EQ(internet_address_list_length(g_mime_message_get_bcc(message)), 0);
    EXPECT_EQ(internet_address_list_length(g_mime_message_get_to(message)), 1);
    EXPECT_TRUE(g_mime_message_get_message_id(message));
    // The strings and address lists read above belong to the message, so it is released only after
    // the last check on them.
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
}

// Python's standard mail parser, a reader of its own, sees the same message.
TEST_F(MailComposerTest, AnotherMailReaderSeesTheSameMessage) {
    if (!folivan::testing::programAvailable("python3")) GTEST_SKIP() << "python3 is not installed";
    std::filesystem::create_directories(outbox());
    configure(
        { { "mail_outbox", Value(outbox()) }, { "mail_sender", Value(std::string("Me <me@example.org>")) } });
    auto composer = std::make_shared<MailComposer>();
    composer->setToRecipients({ "you@example.org" });
    composer->setSubject("Größe 3");
    composer->setMessageBody("Sent from Folivan", false);
    // The bytes 0 and 200 would not survive being treated as text, and the spaces in the name need
    // quoting or encoding in the header.
    composer->addAttachmentData(Data{ '%', 'P', 'D', 'F', 0, 200 }, "application/pdf", "Bericht Nr. 1.pdf");
    composer->send();
    ASSERT_EQ(messages().size(), 1u);
    // The default policy makes Python decode headers and offer parsed addresses. For a PDF part
    // get_content() returns bytes, so list() prints them as numbers: "%PDF" becomes 37, 80, 68,
    // 70. strip() removes the line end that closes the body text.
    const char* script = R"(import email, email.policy, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(m['Subject'])
print(m['From'].addresses[0].addr_spec)
print(m.get_body(('plain',)).get_content().strip())
for part in m.iter_attachments():
    print(part.get_filename(), part.get_content_type(), part['Content-Transfer-Encoding'], list(part.get_content()))
)";
    auto result = folivan::testing::runProgram({ "python3", "-c", script, messages().front() });
    ASSERT_TRUE(result.succeeded()) << result.err;
    // The whole output is compared, so a further attachment would print another line and fail the
    // test.
    EXPECT_EQ(result.out,
              "Größe 3\nme@example.org\nSent from Folivan\n"
              "Bericht Nr. 1.pdf application/pdf base64 [37, 80, 68, 70, 0, 200]\n");
}

// A mail program watching the outbox takes each message as its name appears there. Names of files being
// written are hidden; a final name must appear on a whole message and never be written to after.
TEST_F(MailComposerTest, AProgramWatchingTheOutboxNeverSeesAPartMessage) {
    std::filesystem::create_directories(outbox());
    configure(
        { { "mail_outbox", Value(outbox()) }, { "mail_sender", Value(std::string("me@example.org")) } });
    // 2 << 20 is 2,097,152 bytes, large enough to give the watcher a chance of meeting a file that
    // is only half written.
    const Data attachment(2 << 20, 'x');
    // GMime must be initialised before the watch starts, because the callback parses with it.
    g_mime_init();
    // The callback tells the watch whether the file at this path is a whole message. A file that
    // cannot be read or parsed counts as partial.
    folivan::testing::FolderWatch watch(outbox(), [&](const std::string& path) {
        auto raw = readFile(path);
        if (!raw) return false;
        GMimeStream* stream =
            g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(raw->data()), raw->size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        // This pointer is borrowed from the message, so it gets no unref of its own and must not
        // be used after the message is released.
        GMimeObject* body = message ? g_mime_message_get_mime_part(message) : nullptr;
        // The parser is lenient and can return a message for a file that was cut short, so parsing
        // alone proves little. Two parts are expected although no body was set, and the file must
        // be larger than the attachment it carries: in base64, 2,097,152 bytes take at least
        // 2,796,204.
        const bool whole = body && GMIME_IS_MULTIPART(body) &&
                           g_mime_multipart_get_count(GMIME_MULTIPART(body)) == 2 &&
                           raw->size() > attachment.size();
        if (message) g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
        return whole;
    });
    const size_t count = 4;
    for (size_t i = 0; i < count; ++i) {
        auto composer = std::make_shared<MailComposer>();
        composer->setToRecipients({ "you@example.org" });
        composer->setSubject("Scan " + std::to_string(i));
        composer->addAttachmentData(attachment, "application/pdf", "scan.pdf");
        composer->send();
    }
    // The watch is stopped before its lists are read, so they no longer change during the checks.
    watch.stop();
    // Four messages sent in quick succession must appear under four names, none replacing another.
    EXPECT_EQ(watch.appeared.size(), count);
    EXPECT_EQ(watch.writtenUnderFinalName, std::vector<std::string>{});
    EXPECT_EQ(watch.seenPartial, std::vector<std::string>{});
    EXPECT_EQ(messages().size(), count) << "no temporary file is left behind";
}

TEST_F(MailComposerTest, CancelWritesNothingAndAnUnwritableOutboxFails) {
    // Neither the outbox nor the folder below it is created here, so the send has nowhere to
    // write. messages() lists the parent folder, where a "missing" folder made by the composer
    // would show up as an entry.
    configure({ { "mail_outbox", Value(outbox() + "/missing") },
                { "mail_sender", Value(std::string("me@example.org")) } });
    auto delegate = std::make_shared<Finished>();
    auto cancelled = std::make_shared<MailComposer>();
    cancelled->setMailComposeDelegate(delegate);
    cancelled->cancel();
    auto failing = std::make_shared<MailComposer>();
    failing->setMailComposeDelegate(delegate);
    failing->setToRecipients({ "you@example.org" });
    failing->send();
    EXPECT_EQ(delegate->results,
              (std::vector<MailComposeResult>{ MailComposeResult::Cancelled, MailComposeResult::Failed }));
    EXPECT_TRUE(messages().empty());
}

// Presented like any screen, the composer brings its own bar, so a person sees the fields on an opaque
// page and can send what they typed or leave.
TEST_F(MailComposerTest, ThePresentedComposerShowsItsFieldsUnderItsOwnBar) {
    auto root = presenterWithMail();
    // Each round presents a new composer and leaves it by one button. Both rounds type the same
    // text, so the single message found after the loop must come from Send.
    for (const char* button : { "Send", "Cancel" }) {
        SCOPED_TRACE(button);
        auto delegate = std::make_shared<Finished>();
        auto composer = std::make_shared<MailComposer>();
        composer->setMailComposeDelegate(delegate);
        composer->setToRecipients({ "you@example.org" });
        composer->setSubject("Notes");
        composer->addAttachmentData(Data{ 1, 2 }, "application/pdf", "Notes.pdf");
        root->presentViewController(composer, false);
        settle();
        auto page = composer->topViewController();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->view()->backgroundColor().alpha, 1.0) << "the screen below does not show through";
        // Returns the first match that is visible in the window, or null. Without the visibility
        // test a hidden view could satisfy the checks.
        auto shown = [&](const std::function<bool(const View&)>& test) {
            auto found = m_window->findViews([&](const View& v) { return v.isVisibleInTree() && test(v); });
            return found.empty() ? nullptr : found.front();
        };
        // The type is tested along with the label, so another view labelled "To:" cannot be taken
        // for the field.
        auto to = std::dynamic_pointer_cast<TextField>(shown([](const View& v) {
            return dynamic_cast<const TextField*>(&v) && v.accessibilityLabel() == "To:";
        }));
        ASSERT_TRUE(to);
        EXPECT_EQ(to->text(), "you@example.org");
        EXPECT_TRUE(
            shown([](const View& v) { return v.shownText().find("[Notes.pdf]") != std::string::npos; }));
        ASSERT_TRUE(m_finger->tap(*to));
        to->insertText(", them@example.org");
        ASSERT_TRUE(m_finger->tapText(button));
        settle();
        // The button reports a result, and the test then dismisses the composer itself, as a
        // delegate would.
        ASSERT_EQ(delegate->results.size(), 1u);
        root->dismissViewController(false);
        settle();
        // Once the view has left the window, the searches of the next round can find only the new
        // composer's fields.
        EXPECT_FALSE(composer->view()->window());
    }
    ASSERT_EQ(messages().size(), 1u) << "only Send writes";
    auto raw = readFile(messages().front());
    ASSERT_TRUE(raw);
    std::string text(raw->begin(), raw->end());
    EXPECT_NE(text.find("To: you@example.org, them@example.org"), std::string::npos) << text.substr(0, 400);
}

// As the phone's composer, it sends nothing until a recipient is typed, and names a recipient that is
// no mail address.
TEST_F(MailComposerTest, SendWaitsForARecipientThatIsAMailAddress) {
    auto root = presenterWithMail();
    auto delegate = std::make_shared<Finished>();
    auto composer = std::make_shared<MailComposer>();
    composer->setMailComposeDelegate(delegate);
    root->presentViewController(composer, false);
    settle();
    std::shared_ptr<TextField> to;
    for (const auto& field : m_window->descendantsOfType<TextField>())
        if (field->accessibilityLabel() == "To:") to = field;
    // Looks the button up again on each call, so the checks see its present state. Null means that
    // no visible Send control exists.
    auto sendButton = [&] {
        auto found = m_window->findViews([](const View& v) {
            return dynamic_cast<const Control*>(&v) && v.accessibilityLabel() == "Send" &&
                   v.isVisibleInTree();
        });
        return found.empty() ? nullptr : std::dynamic_pointer_cast<Control>(found.front());
    };
    ASSERT_TRUE(to && sendButton());
    EXPECT_FALSE(sendButton()->isEnabled()) << "Send takes a tap with the To field empty";
    // Calling send() directly goes past the disabled button, and the composer must still hold back
    // without reporting a result.
    composer->send();
    settle();
    EXPECT_TRUE(delegate->results.empty());
    const struct {
        std::string typed;
        bool enabled;
        std::string refused;
    } steps[] = {
        { "  ", false, "" },
        { "anna", true, "\"anna\" is not a valid e-mail address." },
        { "@example.org, ben@", true, "\"ben@\" is not a valid e-mail address." },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(to->text() + step.typed);
        ASSERT_TRUE(m_finger->tap(*to));
        to->insertText(step.typed);
        EXPECT_EQ(sendButton()->isEnabled(), step.enabled);
        // With the button disabled there is no alert to look for, so the step ends here.
        if (!step.enabled) continue;
        ASSERT_TRUE(m_finger->tapText("Send"));
        settle();
        auto alerts = m_window->descendantsOfType<AlertView>();
        ASSERT_EQ(alerts.size(), 1u) << m_window->describeTree();
        auto alert = alerts.front();
        EXPECT_EQ(alert->title(), "Invalid Address");
        EXPECT_EQ(alert->message(), step.refused);
        // The alert has to go before the next step, which taps the field again and expects exactly
        // one alert.
        alert->dismissWithClickedButtonIndex(0, false);
        settle();
        EXPECT_TRUE(delegate->results.empty()) << "the composer finished on a refused address";
        EXPECT_TRUE(messages().empty());
    }
    ASSERT_TRUE(m_finger->tap(*to));
    for (int i = 0; i < 6; ++i) to->deleteBackward();
    ASSERT_TRUE(m_finger->tapText("Send"));
    settle();
    EXPECT_EQ(delegate->results, (std::vector<MailComposeResult>{ MailComposeResult::Sent }));
    ASSERT_EQ(messages().size(), 1u);
    auto raw = readFile(messages().front());
    ASSERT_TRUE(raw);
    std::string text(raw->begin(), raw->end());
    // The match runs from the header name to the line end, which shows that the leading blanks
    // were trimmed and that nothing follows the address.
    EXPECT_NE(text.find("To: anna@example.org\n"), std::string::npos) << text.substr(0, 400);
    root->dismissViewController(false);
    settle();
}

}  // namespace
}  // namespace platform
