#pragma once
// Puts WebDAV into the export subsystem: the uploader and the folder picker of upload type 4, and the
// upload queue's view of the network for the picker's empty levels. Called once at start-up on the main
// thread.

namespace folivan {

class WebDAVService {
public:
    static void install();
};

}  // namespace folivan
