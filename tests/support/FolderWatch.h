#pragma once
// What a program watching a folder sees of the files put there, through inotify: each visible (not
// hidden) name as it appears, read at once by the check the test gives, and every write made to a file
// under a name that is already visible. A reader thread of its own runs from construction until stop().

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace folivan::testing {

class FolderWatch {
public:
    // isWhole answers whether the file at the path, as read at that moment, is complete.
    FolderWatch(const std::string& folder, std::function<bool(const std::string& path)> isWhole);
    ~FolderWatch() { stop(); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Reads the events still queued, then ends the thread. REQUIRES: the writers have finished.
    void stop();

    // Read after stop().
    std::vector<std::string> appeared, writtenUnderFinalName, seenPartial;

private:
    void read();

    std::string m_folder;
    std::function<bool(const std::string&)> m_isWhole;
    int m_watch{ -1 };
    std::atomic<bool> m_stopping{ false };
    std::thread m_reader;
};

}  // namespace folivan::testing
