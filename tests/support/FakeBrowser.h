#pragma once
// Stands in for the desktop's browser while it lives: takes what the Launcher would open and fetches it
// on a thread of its own, following one redirect (a service's hand-back to the sign-in listener). Joins
// its threads and removes itself when destroyed. Made on the main thread.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace folivan::testing {

class FakeBrowser {
public:
    FakeBrowser();
    ~FakeBrowser();
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    std::vector<std::string> opened() const;
    // The pages the browser ended on, as "<status> <text>", in the order they came.
    std::vector<std::string> pages() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_pages;
    std::vector<std::thread> m_threads;
};

}  // namespace folivan::testing
