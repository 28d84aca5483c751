/*
 * Checks the log from two sides: that lines written by many threads at once come out whole, and
 * that the function name shown in a line is cut correctly from the compiler's long spelling. The
 * first test captures the console, lets all writers finish and only then takes the lines apart;
 * the second calls the name function directly on fixed strings.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "platform/foundation/ConsoleCapture.h"
#include "tests/support/TestSandbox.h"

namespace {

class LogTest : public folivan::testing::TestSandbox {};

TEST_F(LogTest, ConcurrentCallersProduceOnlyWholeLines) {
    kes_log_init();
    // Capturing starts before the first thread, since the count below needs every line: 8 threads
    // of 500 make 4000.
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
    // "<the place, naming LogTest> [Line <number>] thread <digit> line <number> " and forty x's.
    auto whole = [](const std::string& line) {
        size_t at = line.rfind(" [Line ");
        // When the name is absent, find() gives npos, the largest value, so this one comparison
        // rejects both a missing name and one that stands after the marker.
        if (at == std::string::npos || line.find("LogTest") >= at) return false;
        at += 7;
        // Both helpers move the shared position forward, so they must run in the order of the
        // line's parts.
        auto digits = [&](size_t fewest, size_t most) {
            size_t count = 0;
            while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) && count < most)
                ++at, ++count;
            return count >= fewest;
        };
        auto text = [&](const std::string& expected) {
            if (line.compare(at, expected.size(), expected) != 0) return false;
            at += expected.size();
            return true;
        };
        // A single digit is enough for threads 0 to 7. The last condition rejects a line with a
        // piece of another stuck to its end.
        return digits(1, std::string::npos) && text("] thread ") && digits(1, 1) && text(" line ") &&
               digits(1, std::string::npos) && text(" " + std::string(40, 'x')) && at == line.size();
    };
    for (const auto& line : lines) ASSERT_TRUE(whole(line)) << line;
}

// At most the last class and the method remain. A lambda is named after the method around it, and
// the spaces, commas and brackets of a return type must not be taken for part of the name.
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
