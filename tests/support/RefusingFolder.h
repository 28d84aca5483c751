#pragma once
// Makes the sandbox's Documents folder refuse the files written into it, as a full or read-only disk
// does, while the document stores' files, linked to a folder beside it, stay writable. Full: a small file
// system mounted there and filled to its last byte. Read-only: that file system mounted read-only (root,
// whom file modes do not stop) or, without root, the folder's write permission taken away. FullWithStores:
// the full kind with the stores' files on that file system too, so that the database cannot grow either.
// Without root, a full disk is mounted in a user and mount namespace that the process enters (where the
// kernel allows it, while the process has one thread) and the programs it starts inherit. Made before the
// stores open, undone before the sandbox goes; main thread.

#include <memory>
#include <string>

namespace folivan::testing {

class RefusingFolder {
public:
    enum class Kind { Full, ReadOnly, FullWithStores };

    // Nothing, with why in why, when this machine cannot make that kind.
    static std::unique_ptr<RefusingFolder> prepare(Kind kind, std::string& why);
    ~RefusingFolder();
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    // From now on no new file can be written into the folder. Answers whether that holds.
    bool refuse();
    // A full kind takes what refuse() filled it with away: files can be written again.
    void makeRoom();
    // The system's words for what a write into the folder meets.
    std::string reason() const;

private:
    RefusingFolder(Kind kind, std::string folder, bool mounted)
        : m_kind(kind), m_folder(std::move(folder)), m_mounted(mounted) {}

    Kind m_kind;
    std::string m_folder;
    bool m_mounted;
    int m_error{ 0 };
};

}  // namespace folivan::testing
