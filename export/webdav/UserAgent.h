#pragma once
// The user agent of every WebDAV request: "Folivan/<version>; iPhone/<system version>". Class operations,
// safe from any thread.

#include <string>

namespace folivan {

class UserAgent {
public:
    static std::string getNameString();
};

}  // namespace folivan
