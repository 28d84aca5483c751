#pragma once
// The mail outbox a journey's program writes to, read as a mail reader would: the messages in it and the
// attachments of one, decoded by GMime. One thread.

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace folivan::testing {

struct Attachment {
    std::string type;
    std::string fileName;
    platform::Data bytes;
};

// The .eml files in the folder, oldest first.
std::vector<std::string> outboxMessages(const std::string& folder);
// The mail addresses on the To line of the message in the file; empty when it has none or does not parse.
std::vector<std::string> recipientsOf(const std::string& path);
// The attachments of the message in the file; empty when it does not parse.
std::vector<Attachment> attachmentsOf(const std::string& path);

}  // namespace folivan::testing
