/*
 * Shows a form for a mail, builds the message with GMime and delivers it by writing an .eml file
 * into a configured outbox directory. The composer holds recipients, subject, body and
 * attachments; its screen copies them into views on loading and hands To and Subject back when
 * Send is pressed. send then checks the addresses, has messageText build the message and writes
 * the file. Success, failure and cancelling all end in finish, which tells the delegate once.
 */
#include "platform/services/MailComposer.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace platform {
namespace {

// GMime has to be initialised before its other calls, so each function here that starts using the
// library calls this first; repeated calls cost nothing.
void initGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Takes over one reference to a GObject and releases it at the end of the scope, so early returns
// need no cleanup. Copying is barred because two owners would release the same reference twice.
template <class T>
struct GObjectRef {
    T* object;
    explicit GObjectRef(T* o) : object(o) {}
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
};

std::pair<std::string, std::string> splitMimeType(const std::string& mimeType) {
    auto slash = mimeType.find('/');
    // Both halves must be present: "image/png" gives image and png, while "png", "/png" and
    // "image/" all become application/octet-stream.
    if (slash == std::string::npos || slash == 0 || slash + 1 == mimeType.size())
        return { "application", "octet-stream" };
    return { mimeType.substr(0, slash), mimeType.substr(slash + 1) };
}

// Header values come from the user (subjects, file names): line breaks would start new headers.
std::string oneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        // Each character is replaced singly, so a CR LF pair becomes two spaces and the length
        // stays the same.
        if (c == '\r' || c == '\n') c = ' ';
    }
    return line;
}

// The recipients a To field lists, separated by commas.
std::vector<std::string> recipientsIn(const std::string& list) {
    std::vector<std::string> recipients;
    // For "a, b" the first comma is at 1 and gives "a"; the next search starts at 2, finds none,
    // takes the end at 4 and gives " b", trimmed to "b". start is then 5, past the size, and the
    // loop ends. An empty list makes one pass and yields nothing.
    for (size_t start = 0; start <= list.size();) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string recipient = list.substr(start, comma - start);
        // In a piece of blanks only, npos makes this erase everything; the next line then computes
        // npos + 1, which is 0, and erases from the start of an empty string.
        recipient.erase(0, recipient.find_first_not_of(' '));
        recipient.erase(recipient.find_last_not_of(' ') + 1);
        if (!recipient.empty()) recipients.push_back(recipient);
        start = comma + 1;
    }
    return recipients;
}

// Whether the text names mailboxes only, each with a domain ("Anna <anna@example.org>").
bool isMailAddress(const std::string& text) {
    initGMime();
    InternetAddressList* list = internet_address_list_parse(nullptr, text.c_str());
    if (!list) return false;
    int count = internet_address_list_length(list);
    bool valid = count > 0;
    for (int i = 0; i < count && valid; ++i) {
        // Borrowed from the list, so it is not released here. An address group is not a mailbox
        // and makes the whole text invalid.
        InternetAddress* address = internet_address_list_get_address(list, i);
        const char* mailbox = INTERNET_ADDRESS_IS_MAILBOX(address)
                                  ? internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))
                                  : nullptr;
        std::string spec = mailbox ? mailbox : "";
        size_t at = spec.find('@');
        // Something must stand on both sides of the first @: in "anna@" it is at 4 and 5 < 5
        // fails, in "@example.org" it is at 0.
        valid = at != std::string::npos && at > 0 && at + 1 < spec.size();
    }
    g_object_unref(list);
    return valid;
}

}  // namespace

// The one screen of the composer: its fields are filled from the composer when first shown and read back
// when the message is sent.
class MailComposer::ComposeScreen : public ViewController {
public:
    explicit ComposeScreen(MailComposer& composer) : m_composer(composer) {
        navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
            "Cancel", BarButtonItem::Style::Bordered, [this](BarButtonItem&) { m_composer.cancel(); }));
        m_send = std::make_shared<BarButtonItem>("Send", BarButtonItem::Style::Done,
                                                 [this](BarButtonItem&) { m_composer.send(); });
        navigationItem().setRightBarButtonItem(m_send);
    }

    void loadView() override {
        ViewController::loadView();
        auto root = view();
        root->setBackgroundColor(Color::white());
        double width = root->bounds().width();
        m_to = addField("To:", "", 0, width);
        // As on the phone, Send waits for a recipient.
        m_to->addTarget(
            this, [this](Control&, const Event*) { updateSend(); }, EditingChanged);
        showRecipients();
        m_subject = addField("Subject:", m_composer.m_subject, rowHeight, width);
        // Starts below the two 44-point rows and a gap of 8, so at 96; a view 416 high leaves 320.
        // The maximum keeps the height from going negative in a very small view.
        auto body = std::make_shared<TextView>(Rect(
            8, 2 * rowHeight + 8, width - 16, std::max(0.0, root->bounds().height() - 2 * rowHeight - 8)));
        body->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        std::string text = m_composer.m_body;
        // The bracketed file names are added to a copy for display only; the composer's body, and
        // so the message, does not get them.
        for (const auto& attachment : m_composer.m_attachments) text += "\n[" + attachment.fileName + "]";
        body->setText(text);
        root->addSubview(body);
        setTitle(m_composer.m_subject.empty() ? "New Message" : m_composer.m_subject);
    }

    void showRecipients() {
        // The fields exist only after loadView, which calls this itself, so recipients set earlier
        // still appear.
        if (!isViewLoaded()) return;
        std::string recipients;
        for (const auto& recipient : m_composer.m_recipients)
            recipients += (recipients.empty() ? "" : ", ") + recipient;
        m_to->setText(recipients);
        // Called directly, so the button is right without relying on a text set by code to raise
        // EditingChanged.
        updateSend();
    }

    // Copies To and Subject back into the composer. If the view was never loaded, the values set
    // on the composer stand.
    void takeFields() {
        if (!isViewLoaded()) return;
        m_composer.m_recipients = recipientsIn(m_to->text());
        m_composer.m_subject = m_subject->text();
    }

private:
    // Uses the same splitting as takeFields, so a field with only blanks and commas leaves Send
    // disabled.
    void updateSend() { m_send->setEnabled(!recipientsIn(m_to->text()).empty()); }

    static constexpr double rowHeight = 44;

    // Builds one row: the label spans 8 to 80, the field follows and ends 8 before the right edge,
    // and a one-point line closes the row. At a width of 320 the field is 232 wide and ends at
    // 312.
    std::shared_ptr<TextField> addField(const std::string& name, const std::string& text, double top,
                                        double width) {
        auto label = std::make_shared<Label>(Rect(8, top, 72, rowHeight));
        label->setText(name);
        label->setTextColor(Color::white(0.4));
        view()->addSubview(label);
        auto field = std::make_shared<TextField>(Rect(80, top + 7, width - 88, rowHeight - 14));
        field->setAutoresizingMask(View::FlexibleWidth);
        field->setText(text);
        field->setAccessibilityLabel(name);
        view()->addSubview(field);
        auto line = std::make_shared<View>(Rect(0, top + rowHeight - 1, width, 1));
        line->setAutoresizingMask(View::FlexibleWidth);
        line->setBackgroundColor(Color::lightGray());
        view()->addSubview(line);
        return field;
    }

    // Not owned: the screen must not be used after its composer is gone, since both button
    // handlers go through this reference.
    MailComposer& m_composer;
    std::shared_ptr<BarButtonItem> m_send;
    std::shared_ptr<TextField> m_to;
    std::shared_ptr<TextField> m_subject;
};

bool MailComposer::canSendMail() { return missingConfiguration().empty(); }

// Answers the names of the keys without a value; an empty result is what canSendMail takes as
// ready.
std::vector<std::string> MailComposer::missingConfiguration() {
    std::vector<std::string> missing;
    for (const char* key : { "mail_outbox", "mail_sender" })
        if (Configuration::string(key).empty()) missing.push_back(key);
    return missing;
}

void MailComposer::setToRecipients(std::vector<std::string> recipients) {
    m_recipients = std::move(recipients);
    m_screen->showRecipients();
}

void MailComposer::setMessageBody(std::string body, bool isHTML) {
    m_body = std::move(body);
    m_bodyIsHTML = isHTML;
}

void MailComposer::addAttachmentData(Data data, std::string mimeType, std::string fileName) {
    m_attachments.push_back({ std::move(data), std::move(mimeType), std::move(fileName) });
}

// Builds the whole message as text. Answers nothing when the sender is missing or cannot be
// parsed, or when GMime gives no string.
std::optional<std::string> MailComposer::messageText() const {
    std::string sender = Configuration::string("mail_sender");
    if (sender.empty()) return std::nullopt;
    initGMime();
    GObjectRef<GMimeMessage> message(g_mime_message_new(TRUE));
    // This list belongs to the message and must not be released here, unlike the parsed one below,
    // which is ours.
    InternetAddressList* from = g_mime_message_get_from(message.object);
    InternetAddressList* parsed = internet_address_list_parse(nullptr, sender.c_str());
    if (!parsed || internet_address_list_length(parsed) == 0) {
        if (parsed) g_object_unref(parsed);
        return std::nullopt;
    }
    // Appending takes references to the addresses themselves, so the temporary list can be
    // released at once.
    internet_address_list_append(from, parsed);
    g_object_unref(parsed);
    InternetAddressList* to = g_mime_message_get_addresses(message.object, GMIME_ADDRESS_TYPE_TO);
    for (const auto& recipient : m_recipients) {
        // A recipient that cannot be parsed is left out silently; send has already checked each
        // one by then.
        if (InternetAddressList* list = internet_address_list_parse(nullptr, recipient.c_str())) {
            internet_address_list_append(to, list);
            g_object_unref(list);
        }
    }
    if (!m_subject.empty()) g_mime_message_set_subject(message.object, oneLine(m_subject).c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.object, now);
    g_date_time_unref(now);
    std::string domain =
        sender.substr(sender.rfind('@') == std::string::npos ? sender.size() : sender.rfind('@') + 1);
    if (!domain.empty() && domain.back() == '>') domain.pop_back();
    std::string messageId = makeUUIDString() + "@" + (domain.empty() ? "localhost" : domain);
    g_mime_message_set_message_id(message.object, messageId.c_str());

    GMimeTextPart* text = g_mime_text_part_new_with_subtype(m_bodyIsHTML ? "html" : "plain");
    g_mime_text_part_set_text(text, m_body.c_str());
    if (m_attachments.empty()) {
        // The message takes its own reference to the part, so ours is given up right after. The
        // multipart, streams and contents below follow the same pattern.
        g_mime_message_set_mime_part(message.object, GMIME_OBJECT(text));
        g_object_unref(text);
    } else {
        GMimeMultipart* multipart = g_mime_multipart_new_with_subtype("mixed");
        // The text goes in first, so that mail programs show it ahead of the attachments.
        g_mime_multipart_add(multipart, GMIME_OBJECT(text));
        g_object_unref(text);
        for (const auto& attachment : m_attachments) {
            auto [type, subtype] = splitMimeType(attachment.mimeType);
            GMimePart* part = g_mime_part_new_with_type(type.c_str(), subtype.c_str());
            g_mime_object_set_content_disposition(GMIME_OBJECT(part),
                                                  g_mime_content_disposition_parse(nullptr, "attachment"));
            // Must follow the content disposition: the name is stored as its parameter, and
            // setting a new disposition afterwards would discard it.
            g_mime_part_set_filename(part, oneLine(attachment.fileName).c_str());
            GMimeStream* stream = g_mime_stream_mem_new_with_buffer(
                reinterpret_cast<const char*>(attachment.data.data()), attachment.data.size());
            // The encoding given here describes the bytes as they are now, not yet encoded; the
            // base64 set below is how they are written out.
            GMimeDataWrapper* content =
                g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
            g_object_unref(stream);
            g_mime_part_set_content(part, content);
            g_object_unref(content);
            g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
            g_mime_multipart_add(multipart, GMIME_OBJECT(part));
            g_object_unref(part);
        }
        g_mime_message_set_mime_part(message.object, GMIME_OBJECT(multipart));
        g_object_unref(multipart);
    }
    char* written = g_mime_object_to_string(GMIME_OBJECT(message.object), nullptr);
    if (!written) return std::nullopt;
    std::string result(written);
    g_free(written);
    return result;
}

// The early returns for recipients leave the composer unfinished, so the user can correct the
// field and press Send again.
void MailComposer::send() {
    if (m_finished) return;
    m_screen->takeFields();
    // A message without a recipient goes nowhere: it is not sent, and the composer stays for one.
    if (m_recipients.empty()) return;
    for (const auto& recipient : m_recipients) {
        if (isMailAddress(recipient)) continue;
        // Only the first invalid address is reported, and nothing has been written at this point.
        std::make_shared<AlertView>(localized("Invalid Address"),
                                    format(localized("\"%@\" is not a valid e-mail address."), recipient),
                                    std::weak_ptr<AlertViewDelegate>(), localized("Ok"),
                                    std::vector<std::string>())
            ->show();
        return;
    }
    std::string outbox = Configuration::string("mail_outbox");
    auto text = messageText();
    // A missing outbox or sender ends the composer as Failed here, even if canSendMail was not
    // asked beforehand.
    if (outbox.empty() || !text) {
        finish(MailComposeResult::Failed, "The message could not be made");
        return;
    }
    // A new name that nothing else can hold: the message is never written over another one. It appears
    // whole, so a mail program watching the outbox never takes half a message.
    std::string path = outbox + "/" + makeUUIDString() + ".eml";
    // Mode 0600 lets only the owning user read the message.
    if (!writeFileAtomically(path, Data(text->begin(), text->end()), 0600, false)) {
        finish(MailComposeResult::Failed, "The outbox cannot be written");
        return;
    }
    finish(MailComposeResult::Sent, std::nullopt);
}

void MailComposer::cancel() { finish(MailComposeResult::Cancelled, std::nullopt); }

void MailComposer::finish(MailComposeResult result, std::optional<std::string> error) {
    if (m_finished) return;
    // Set before the delegate is called, so a send or cancel made from inside its callback does
    // nothing.
    m_finished = true;
    // Held weakly: if the delegate is gone nobody is told, but the composer still counts as
    // finished.
    if (auto delegate = m_delegate.lock()) delegate->mailComposeControllerDidFinish(*this, result, error);
}

// The screen receives the composer while it is still being constructed; its constructor only keeps
// the reference and reads no member through it.
MailComposer::MailComposer() : m_screen(std::make_shared<ComposeScreen>(*this)) {
    addChildViewController(m_screen);
}

}  // namespace platform
