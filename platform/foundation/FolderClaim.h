#pragma once
// A claim on a data folder for the rest of the process's life, so that one copy of the program works on
// one folder: an exclusive lock (flock) on a file in the folder, held open and never given back. The system
// lets go of it when the process ends, however it ends, so a crash leaves nothing behind that refuses the
// next start; the file is opened close-on-exec, so the programs the process starts do not hold it. Main
// thread, once, after any restart of the program by itself (a claim does not outlive an exec of it).

#include <string>

namespace platform {

class FolderClaim {
public:
    enum class Outcome {
        Claimed,
        // Another process holds the claim.
        InUse,
        // The file cannot be made or locked (a read-only folder): the folder is not claimed.
        Failed,
    };
    // Claims the folder, made when missing; why tells the reason of a failure.
    static Outcome claim(const std::string& folder, std::string& why);

    // The file in the folder that the claim locks.
    static constexpr const char* fileName = ".in-use";
};

}  // namespace platform
