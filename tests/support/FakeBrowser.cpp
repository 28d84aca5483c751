#include "tests/support/FakeBrowser.h"

#include "platform/net/HttpClient.h"
#include "platform/services/Launcher.h"

namespace folivan::testing {

FakeBrowser::FakeBrowser() {
    platform::Launcher::setRecorder([this](const std::string& url) {
        std::lock_guard guard(m_mutex);
        m_opened.push_back(url);
        m_threads.emplace_back([url] {
            platform::HttpRequest request;
            request.url = url;
            request.timeout = 10;
            auto answer = platform::HttpClient::perform(request);
            if (answer.redirectURL) {
                request.url = *answer.redirectURL;
                platform::HttpClient::perform(request);
            }
        });
    });
}

FakeBrowser::~FakeBrowser() {
    platform::Launcher::setRecorder({});
    std::lock_guard guard(m_mutex);
    for (auto& thread : m_threads) thread.join();
}

std::vector<std::string> FakeBrowser::opened() const {
    std::lock_guard guard(m_mutex);
    return m_opened;
}

}  // namespace folivan::testing
