/*
 * The move is the same in both directions, so the flag is ignored. The cheap rename is tried
 * first, and copying is kept for the one error it can solve.
 */
#include "platform/foundation/Ubiquity.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/foundation/FileUtilities.h"

namespace platform {

bool setUbiquitous(bool, const std::string& from, const std::string& to, std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (!fileExists(from)) return fail("no file at " + from);
    if (fileExists(to)) return fail("a file is already at " + to);
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return fail(std::strerror(errno));
    auto bytes = readFile(from);
    if (!bytes) return fail("cannot read " + from);
    if (!writeFileAtomically(to, *bytes)) return fail("cannot write " + to);
    // The source goes last, so a failed copy leaves it in place; if this removal fails, both files
    // exist and the answer is false.
    if (std::remove(from.c_str()) != 0) return fail(std::strerror(errno));
    return true;
}

}  // namespace platform
