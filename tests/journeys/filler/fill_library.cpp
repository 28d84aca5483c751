// Fills the sandbox that FOLIVAN_HOME names with the benchmarks' library of N documents (the first
// argument), through the store's own code, before a journey launches the program on it; further
// arguments name the documents from the newest on. Exits 0 once the store has saved them.
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/LibraryFill.h"
#include "platform/foundation/RunLoop.h"
#include "storage/DocumentStore.h"

int main(int argc, char** argv) {
    int count = argc >= 2 ? std::atoi(argv[1]) : 0;
    if (count <= 0 || !std::getenv("FOLIVAN_HOME")) return 2;
    auto store = folivan::DocumentStore::localInstance();
    if (!platform::RunLoop::main().runUntil([&] { return store->isReady(); }, 30)) return 1;
    bool saved = folivan::bench::fillLibrary(store, count, std::vector<std::string>(argv + 2, argv + argc));
    folivan::DocumentStore::forgetInstances();
    platform::RunLoop::main().runFor(0.2);
    return saved ? 0 : 1;
}
