#pragma once
// The platform's iCloud move: a file goes into or out of the iCloud container folder by a rename, or,
// across file systems, by a copy that is flushed to disk and renamed into place before the source goes.
// Safe from any thread.

#include <string>

namespace platform {

// Moves from to to (replacing nothing: a file already at to is an error). Answers whether the file is now
// at to and gone from from; error receives the reason otherwise.
bool setUbiquitous(bool ubiquitous, const std::string& from, const std::string& to, std::string* error = nullptr);

}  // namespace platform
