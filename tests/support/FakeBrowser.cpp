/*
 * Installs a recorder in the Launcher that notes each address and starts a thread to fetch it. One
 * mutex guards the lists, but the fetch runs outside it, so reading them never waits for the
 * network. An address is therefore listed as opened before its page arrives.
 */
#include "tests/support/FakeBrowser.h"

#include "platform/net/HttpClient.h"
#include "platform/services/Launcher.h"

namespace folivan::testing {

FakeBrowser::FakeBrowser() {
    platform::Launcher::setRecorder([this](const std::string& url) {
        std::lock_guard guard(m_mutex);
        m_opened.push_back(url);
        m_threads.emplace_back([this, url] {
            platform::HttpRequest request;
            request.url = url;
            request.timeout = 10;
            auto answer = platform::HttpClient::perform(request);
            if (answer.redirectURL) {
                request.url = *answer.redirectURL;
                answer = platform::HttpClient::perform(request);
            }
            std::lock_guard guard(m_mutex);
            m_pages.push_back(std::to_string(answer.status) + " " + answer.text());
        });
    });
}

FakeBrowser::~FakeBrowser() {
    // The recorder goes first, so that later launches do not add threads to a list that has
    // already been emptied for joining.
    platform::Launcher::setRecorder({});
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_mutex);
        threads.swap(m_threads);
    }
    // Joined outside the lock, which each fetch takes to record its page.
    for (auto& thread : threads) thread.join();
}

std::vector<std::string> FakeBrowser::pages() const {
    std::lock_guard guard(m_mutex);
    return m_pages;
}

std::vector<std::string> FakeBrowser::opened() const {
    std::lock_guard guard(m_mutex);
    return m_opened;
}

}  // namespace folivan::testing
