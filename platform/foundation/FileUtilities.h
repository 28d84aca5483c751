#pragma once
// Small whole-file helpers over the file system, safe from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

// The whole file, or nothing when it cannot be read. Files larger than maxBytes are refused.
std::optional<Data> readFile(const std::string& path, size_t maxBytes = size_t{ 1 } << 31);

// Writes the bytes to a hidden temporary file beside path, flushes it and moves it to path, so that a
// program reading the folder finds no file or the whole of it, never a part. The file is made with the
// mode under the umask (0600 for secrets). With replace off, a file already at path is kept and the call
// fails with errno EEXIST. An empty path is refused.
bool writeFileAtomically(const std::string& path, const Data& bytes, unsigned mode = 0644,
                         bool replace = true);

// The longest name of one folder entry, in bytes, that the file systems in use accept.
constexpr size_t maxFileNameBytes = 255;

// base followed by suffix (an extension, a page number), within maxFileNameBytes: a base too long for
// the whole is cut before the first UTF-8 character that does not fit, never inside one; the suffix is
// kept whole.
std::string boundedFileName(const std::string& base, const std::string& suffix);

// Whether the name is one entry of a folder: not empty, not "." or "..", without a slash or a NUL.
bool isPlainFileName(const std::string& name);

// Makes the folder and its parents; answers whether it exists afterwards.
bool makeDirectories(const std::string& path);

bool fileExists(const std::string& path);

// Renames a file that cannot be read to "<path>.damaged-<date>" beside it (numbered where that is taken),
// so that what is written in its place does not destroy what it may still hold. The new path, or nothing
// when it could not be moved.
std::optional<std::string> keepDamagedAside(const std::string& path);

// Puts the folder's entries (the names made, moved or removed in it) on disk, so that they outlive a
// power cut; answers whether it could.
bool syncFolder(const std::string& path);

// What tells one state of a file from the next: an atomic replacement gives a new inode, a write in
// place a new size or modification time.
struct FileVersion {
    std::uint64_t device{ 0 };
    std::uint64_t inode{ 0 };
    std::int64_t size{ 0 };
    std::int64_t modifiedNanoseconds{ 0 };
    bool operator==(const FileVersion&) const = default;
};

// The version of the regular file at path; nothing when there is none.
std::optional<FileVersion> fileVersion(const std::string& path);

}  // namespace platform
