#pragma once
// The Evernote note store's client: each call is one strict binary Thrift message, written to memory,
// POSTed to the account's note-store address through HttpClient (bounded by a time-out, or for a large
// note by the same time without progress), and its reply read back from memory. Every Thrift, HTTP and
// decoding failure ends as an error text for the user (a refusal names the service's error code and its
// parameter); no exception leaves this class. The plain calls run on the calling thread; the ones with
// handlers run on one serial queue of their own and call their handlers on the main queue. A plain value;
// safe from any thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edam/NoteStore.h"

namespace platform {

class EvernoteNoteStore {
public:
    static constexpr double defaultTimeout = 60;

    EvernoteNoteStore(std::string noteStoreURL, std::string authenticationToken,
                      double timeout = defaultTimeout);
    // The signed-in account's note store (time-out from the configuration's "evernote_timeout", in
    // seconds); nothing when no one is signed in.
    static std::optional<EvernoteNoteStore> forSession();

    // Each answers nothing (false) with the reason in error when the call failed.
    std::optional<std::vector<edam::Notebook>> listNotebooks(std::string* error) const;
    std::optional<edam::Note> createNote(const edam::Note& note, std::string* error) const;
    bool deleteNote(const std::string& guid, std::string* error) const;

    using Failure = std::function<void(const std::string& error)>;
    void listNotebooks(std::function<void(std::vector<edam::Notebook>)> success, Failure failure) const;
    void createNote(edam::Note note, std::function<void(edam::Note)> success, Failure failure) const;
    void deleteNote(std::string guid, std::function<void()> success, Failure failure) const;

    // The bytes that createNote sends (benchmarks and tests).
    std::string createNoteMessage(const edam::Note& note) const;
    // The name of a service error code, or its number for a code this client does not name.
    static std::string errorCodeName(int code);

private:
    template <class Send, class Receive>
    bool exchange(const Send& send, const Receive& receive, std::string* error) const;

    std::string m_noteStoreURL;
    std::string m_authenticationToken;
    double m_timeout;
};

}  // namespace platform
