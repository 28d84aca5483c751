#pragma once
// The simulated iCloud container's file services: the iCloud move of a file into or out of the container
// (the documents presenting it follow it), and the presenters of the container's "Documents" folder that
// report other installations' changes and deletions of page files to the open documents. Safe from any
// thread; one presented container at a time, for the life of the process or until stopped.

#include <string>
#include <vector>

namespace platform {

class UbiquityContainer {
public:
    // Moves the file at from to to: a rename, or across file systems a copy that is flushed to disk
    // before it takes the destination's name, after which the source goes. ubiquitous tells whether the
    // file enters the container (YES) or leaves it; the move is the same. Refuses, changing nothing, a
    // missing source or an existing destination; error receives the reason.
    static bool setUbiquitous(bool ubiquitous, const std::string& from, const std::string& to,
                              std::string* error = nullptr);

    // Asks iCloud to bring the item at path onto the device. The simulated container keeps every file
    // local, so nothing is fetched: the request is only remembered (the latest 1000), for those who
    // want to see what was asked. Always true, as a request for a file already present is.
    static bool startDownloadingUbiquitousItem(const std::string& path, std::string* error = nullptr);
    // The paths asked for, oldest first.
    static std::vector<std::string> downloadRequests();
    static void clearDownloadRequests();

    // Starts reporting changes and deletions in the container's "Documents" folder (made when missing);
    // a container presented before is let go.
    static void startPresentingFiles(const std::string& containerPath);
    static void stopPresentingFiles();
};

}  // namespace platform
