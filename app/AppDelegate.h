#pragma once
// The application delegate: starts the long-lived services in a fixed order on the main thread, runs the
// main run loop, and takes the termination path on SIGINT or SIGTERM. Lives as long as the process.

namespace folivan {

class AppDelegate {
public:
    // The program: launch, run the main loop until a termination signal, terminate. Answers the exit status.
    static int main();

    bool didFinishLaunching();
    void applicationWillTerminate();
};

}  // namespace folivan
