#pragma once
// Runs an outside program (poppler's and qpdf's tools, img2pdf) with an argument vector, never a shell
// line, and gathers what it wrote. Blocks the calling thread until the program ends.

#include <string>
#include <vector>

namespace folivan::testing {

struct ProgramResult {
    // The exit status, or -1 when the program could not be started or did not exit normally.
    int status{ -1 };
    std::string out;
    std::string err;
    bool succeeded() const { return status == 0; }
};

// argv[0] is looked up on PATH.
ProgramResult runProgram(const std::vector<std::string>& argv);

// Whether the program is on PATH.
bool programAvailable(const std::string& name);

}  // namespace folivan::testing
