#pragma once
// A mail composer: recipients, subject, a plain or HTML body and attachments. Like the phone's, it is a
// navigation controller whose one screen shows the To and Subject fields, the body and the attachments'
// names, with "Cancel" and "Send" on its bar. Sending writes one RFC 5322 message (MIME multipart, base64
// attachments, encoded headers; made with GMime) into the outbox folder that the configuration names
// ("mail_outbox"), from the configured sender ("mail_sender"), for the desktop's mail system to pick up. The
// delegate hears the result. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/NavigationController.h"

namespace platform {

class MailComposer;

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposerDelegate {
public:
    virtual ~MailComposerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposer& composer, MailComposeResult result,
                                                const std::optional<std::string>& error) = 0;
};

class MailComposer : public NavigationController {
public:
    MailComposer();

    struct Attachment {
        Data data;
        std::string mimeType;
        std::string fileName;
    };

    // Whether the configuration names an outbox folder and a sender.
    static bool canSendMail();
    // The configuration keys that mail still lacks ("mail_outbox", "mail_sender"); empty when it can send.
    static std::vector<std::string> missingConfiguration();

    void setMailComposeDelegate(std::weak_ptr<MailComposerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    // Shown in the To field at once when the composer is on screen.
    void setToRecipients(std::vector<std::string> recipients);
    void setSubject(std::string subject) { m_subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(Data data, std::string mimeType, std::string fileName);

    const std::vector<std::string>& toRecipients() const { return m_recipients; }
    const std::string& subject() const { return m_subject; }
    const std::string& messageBody() const { return m_body; }
    const std::vector<Attachment>& attachments() const { return m_attachments; }

    // The buttons' actions: the message goes to the outbox (Sent, or Failed when it cannot be written), or
    // nothing is written (Cancelled). Send takes the recipients and subject as edited in the fields; as on
    // the phone it waits for a recipient (the button is disabled while the To field is empty) and names a
    // recipient that is not a mail address in an alert, and the composer stays open. A composer finishes
    // once; later presses do nothing.
    void send();
    void cancel();

    // The message as it would be written; nothing when it cannot be made.
    std::optional<std::string> messageText() const;

private:
    class ComposeScreen;
    void finish(MailComposeResult result, std::optional<std::string> error);

    std::weak_ptr<MailComposerDelegate> m_delegate;
    std::vector<std::string> m_recipients;
    std::string m_subject;
    std::string m_body;
    bool m_bodyIsHTML{ false };
    std::vector<Attachment> m_attachments;
    bool m_finished{ false };
    std::shared_ptr<ComposeScreen> m_screen;
};

}  // namespace platform
