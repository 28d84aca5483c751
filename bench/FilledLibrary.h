#pragma once
// The sandbox of a benchmark program's library (LibraryFill.h) of a size, filled from another process so
// that the benchmark's own process opens it cold, as a user's launch does. Made in main() before the
// benchmarks run, since the filling process is forked and no thread may have started by then; every run of
// the program uses it, repetitions included. Removed with the object.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/LibraryFill.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

namespace folivan::bench {

class FilledLibrary {
public:
    FilledLibrary(const std::string& name, int count) : m_home(folivan::testing::makeTemporaryFolder(name)) {
        use();
        m_error = fillLibraryApart(count);
    }
    ~FilledLibrary() {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
    FilledLibrary(const FilledLibrary&) = delete;
    FilledLibrary& operator=(const FilledLibrary&) = delete;

    // Points FOLIVAN_HOME, and this process's sandbox (which keeps the first one it read), at the sandbox.
    void use() const {
        setenv("FOLIVAN_HOME", m_home.c_str(), 1);
        platform::Sandbox::setRoot(m_home);
    }
    // Why the library could not be filled; empty when it was.
    const std::string& error() const { return m_error; }

private:
    std::string m_home;
    std::string m_error;
};

}  // namespace folivan::bench
