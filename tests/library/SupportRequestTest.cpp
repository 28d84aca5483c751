// The support request: a plain mail to the caller's own address, read back from the outbox by GMime, or
// the support site's request page when no mail can be sent.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Device.h"
#include "core/Settings.h"
#include "library/SupportRequest.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/Launcher.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "tests/library/GridFixture.h"

namespace folivan::testing {
namespace {

struct ReadMail {
    std::string to;
    std::string subject;
    std::string contentType;
    std::string body;
};

ReadMail readBack(const std::string& path) {
    g_mime_init();
    ReadMail mail;
    GMimeStream* stream = g_mime_stream_file_open(path.c_str(), "r", nullptr);
    if (!stream) return mail;
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message) return mail;
    if (char* to = internet_address_list_to_string(g_mime_message_get_to(message), nullptr, FALSE)) {
        mail.to = to;
        g_free(to);
    }
    if (const char* subject = g_mime_message_get_subject(message)) mail.subject = subject;
    GMimeObject* part = g_mime_message_get_mime_part(message);
    if (part && GMIME_IS_PART(part)) {
        GMimeContentType* type = g_mime_object_get_content_type(part);
        mail.contentType = std::string(g_mime_content_type_get_media_type(type)) + "/" +
                           g_mime_content_type_get_media_subtype(type);
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(GMIME_PART(part)), out);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        mail.body.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
        g_object_unref(out);
    }
    g_object_unref(message);
    return mail;
}

class SupportRequestTest : public GridFixture {
protected:
    void configure(bool withMail) {
        m_outbox = m_root + "/outbox";
        platform::makeDirectories(m_outbox);
        platform::Dictionary config{ { "support_host", "help.example" },
                                     { SupportRequest::libraryAddressKey, "library@help.example" },
                                     { SupportRequest::settingsAddressKey, "settings@help.example" } };
        if (withMail) {
            config["mail_outbox"] = m_outbox;
            config["mail_sender"] = "user@example.org";
        }
        platform::PropertyList::write(platform::Value(config), platform::Sandbox::configurationPath());
    }
    std::string m_outbox;
};

TEST_F(SupportRequestTest, TheMailCarriesTheStoredVersionAndElevenBlankLinesAboveTheDeviceLines) {
    configure(true);
    Settings::storeFolivanVersion("2.4");
    auto screen = std::make_shared<platform::ViewController>();
    auto navigation = std::make_shared<platform::NavigationController>(screen);
    m_window->setRootViewController(navigation);
    settle();
    for (const char* key : { SupportRequest::libraryAddressKey, SupportRequest::settingsAddressKey }) {
        SupportRequest::open(*navigation, key);
        settle();
        auto* composer = dynamic_cast<platform::MailComposer*>(navigation->presentedViewController());
        ASSERT_TRUE(composer) << key;
        composer->send();
        settle();
        EXPECT_FALSE(navigation->presentedViewController()) << "the composer is dismissed";
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(m_outbox)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> recipients;
    for (const auto& file : files) {
        ReadMail mail = readBack(file);
        recipients.push_back(mail.to);
        EXPECT_EQ(mail.subject, "Support Ticket From Folivan (2.4)");
        EXPECT_EQ(mail.contentType, "text/plain");
        int major = 0, minor = 0, patch = 0;
        Device::getIosVersionMajor(&major, &minor, &patch);
        std::string expected =
            "\n\n\n\n\n\n\n\n\n\n\nDevice information (please do not edit):\niOS version: " +
            std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + "\n" +
            Device::machine();
        EXPECT_EQ(mail.body.substr(0, expected.size()), expected);
        EXPECT_EQ(mail.body.find_first_not_of("\r\n", expected.size()), std::string::npos)
            << "the model code is the last line";
    }
    std::sort(recipients.begin(), recipients.end());
    EXPECT_EQ(recipients, (std::vector<std::string>{ "library@help.example", "settings@help.example" }));
}

TEST_F(SupportRequestTest, WithoutMailTheRequestPageOpens) {
    configure(false);
    auto screen = std::make_shared<platform::ViewController>();
    m_window->setRootViewController(screen);
    std::vector<std::string> opened;
    platform::Launcher::setRecorder([&](const std::string& target) { opened.push_back(target); });
    SupportRequest::open(*screen, SupportRequest::libraryAddressKey);
    platform::Launcher::setRecorder({});
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(opened, std::vector<std::string>{ "https://help.example/anonymous_requests/new" });
}

// With neither the support site nor all of mail set up, the alert names the keys that are missing and
// none that are set.
TEST_F(SupportRequestTest, WithoutSiteOrMailTheAlertNamesTheMissingKeys) {
    const struct {
        platform::Dictionary config;
        std::string named;
    } cases[] = {
        { { { "mail_outbox", "/tmp/outbox" }, { "mail_sender", "user@example.org" } },
          "settings_support_address" },
        { { { "mail_outbox", "/tmp/outbox" },
            { SupportRequest::settingsAddressKey, "settings@help.example" } },
          "mail_sender" },
        { {}, "mail_outbox, mail_sender and settings_support_address" },
    };
    auto screen = std::make_shared<platform::ViewController>();
    m_window->setRootViewController(screen);
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        platform::PropertyList::write(platform::Value(c.config), platform::Sandbox::configurationPath());
        SupportRequest::open(*screen, SupportRequest::settingsAddressKey);
        settle();
        auto alerts = m_window->descendantsOfType<platform::AlertView>();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message(),
                  "Support is not set up: configuration.plist needs support_host for the support site, or " +
                      c.named + " for mail.");
        alerts[0]->dismissWithClickedButtonIndex(0, false);
        settle();
    }
}

}  // namespace
}  // namespace folivan::testing
