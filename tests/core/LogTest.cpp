#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "platform/foundation/ConsoleCapture.h"
#include "tests/support/TestSandbox.h"

namespace {

class LogTest : public folivan::testing::TestSandbox {};

TEST_F(LogTest, ConcurrentCallersProduceOnlyWholeLines) {
    kes_log_init();
    platform::ConsoleCapture::start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) KES_LOG("thread %d line %d %@", t, i, std::string(40, 'x'));
        });
    }
    for (auto& thread : threads) thread.join();
    auto lines = platform::ConsoleCapture::lines();
    ASSERT_EQ(lines.size(), 4000u);
    std::regex whole(R"(^.*LogTest.* \[Line \d+\] thread \d line \d+ x{40}$)");
    for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(LogFunctionName, TakesClassAndMethodOutOfTheCompilersSpelling) {
    struct Case {
        const char* pretty;
        const char* name;
    } cases[] = {
        { "static std::shared_ptr<folivan::DocumentStore> folivan::DocumentStore::localInstance()",
          "DocumentStore::localInstance" },
        { "void folivan::Device::detectDevice()", "Device::detectDevice" },
        { "folivan::DocumentStore::initCloud()::<lambda()>", "DocumentStore::initCloud" },
        { "std::map<int, std::pair<int, int> > f(int)", "f" },
        { "int main()", "main" },
    };
    for (const auto& c : cases) EXPECT_EQ(folivan::logFunctionName(c.pretty), c.name) << c.pretty;
}

}  // namespace
