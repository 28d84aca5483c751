/*
 * Finds the saved messages in a folder and reads single ones back through GMime. The recipient and
 * attachment readers each take a file path and parse that file anew on every call, so the only
 * state they share is GMime's one-time set-up. Both copy what they need into standard strings and
 * bytes before they release the message, so the results outlive the GMime objects.
 */
#include "tests/journeys/Outbox.h"

#include <fcntl.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <filesystem>

namespace folivan::testing {

std::vector<std::string> outboxMessages(const std::string& folder) {
    std::vector<std::string> messages;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty loop and so an
    // empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".eml") messages.push_back(entry.path().string());
    std::sort(messages.begin(), messages.end(), [](const std::string& a, const std::string& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    return messages;
}

namespace {

// The message in the file as GMime reads it; null when it does not parse. The caller unrefs it.
GMimeMessage* readMessage(const std::string& path) {
    // The static's initialiser runs once, ahead of the first GMime call below.
    static bool initialised = (g_mime_init(), true);
    (void)initialised;
    GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, nullptr);
    if (!stream) return nullptr;
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // The parser holds its own reference to the stream, so both are released here.
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

}  // namespace

std::vector<std::string> recipientsOf(const std::string& path) {
    std::vector<std::string> recipients;
    GMimeMessage* message = readMessage(path);
    if (!message) return recipients;
    InternetAddressList* to = g_mime_message_get_to(message);
    for (int i = 0; i < internet_address_list_length(to); ++i) {
        InternetAddress* address = internet_address_list_get_address(to, i);
        // A named group on the To line is not a mailbox and is passed over, its members included.
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            recipients.push_back(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    }
    g_object_unref(message);
    return recipients;
}

std::vector<Attachment> attachmentsOf(const std::string& path) {
    std::vector<Attachment> found;
    GMimeMessage* message = readMessage(path);
    if (!message) return found;
    GMimePartIter* iter = g_mime_part_iter_new(GMIME_OBJECT(message));
    do {
        GMimeObject* object = g_mime_part_iter_get_current(iter);
        // In a do-while, continue goes to the loop's condition, so a skipped part still moves the
        // iterator on.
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
        // The array belongs to the memory stream, so the bytes are copied before the stream is
        // released.
        attachment.bytes.assign(bytes->data, bytes->data + bytes->len);
        g_object_unref(decoded);
        found.push_back(std::move(attachment));
    } while (g_mime_part_iter_next(iter));
    g_mime_part_iter_free(iter);
    g_object_unref(message);
    return found;
}

}  // namespace folivan::testing
