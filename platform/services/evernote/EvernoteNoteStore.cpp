/*
 * Carries the three plain calls through exchange: one generated client writes the message into a
 * memory buffer, HttpClient posts it, and a second client reads the reply from another buffer. The
 * versions with handlers copy the store into a job, run the plain call there and pass its outcome
 * on to the main queue. The store's own fields do not change during a call, so each exchange
 * depends only on them and on its arguments.
 */
#include "platform/services/evernote/EvernoteNoteStore.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdlib>
#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Format.h"
#include "platform/net/HttpClient.h"
#include "platform/net/RetryingRequest.h"
#include "platform/services/EvernoteSession.h"

namespace platform {
namespace {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

// A reply can announce any length; these keep what it makes us allocate within the reply's own size.
constexpr int32_t stringLimit = 16 * 1024 * 1024;
// Counts the elements of a list, set or map, whereas stringLimit counts bytes.
constexpr int32_t containerLimit = 100000;
// In bytes; a body of exactly this size still counts as small, because exchange tests for more.
constexpr size_t largeRequest = 1024 * 1024;

std::shared_ptr<TBinaryProtocol> strictProtocol(std::shared_ptr<TMemoryBuffer> buffer) {
    // The two flags demand the version header when reading and write it when sending; a reply
    // without it makes the reader throw.
    return std::make_shared<TBinaryProtocol>(std::move(buffer), stringLimit, containerLimit, true, true);
}

// One queue for every call with handlers: they reach the service in the order they were made.
DispatchQueue& callQueue() {
    // Never destroyed, so calls can still be queued while other statics are torn down at exit.
    static auto* queue = new DispatchQueue("evernote.notestore");
    return *queue;
}

}  // namespace

EvernoteNoteStore::EvernoteNoteStore(std::string noteStoreURL, std::string authenticationToken,
                                     double timeout)
    : m_noteStoreURL(std::move(noteStoreURL)),
      m_authenticationToken(std::move(authenticationToken)),
      m_timeout(timeout) {}

// The store keeps its own copy of the address and token, so one made earlier goes on using the old
// account after the session changes.
std::optional<EvernoteNoteStore> EvernoteNoteStore::forSession() {
    auto authorization = EvernoteSession::shared().authorization();
    if (!authorization) return std::nullopt;
    // A missing, zero or negative setting ends as defaultTimeout: "-5" and no entry both give 60
    // seconds.
    double timeout = Configuration::number("evernote_timeout").value_or(0);
    return EvernoteNoteStore(authorization->noteStoreURL, authorization->authenticationToken,
                             timeout > 0 ? timeout : defaultTimeout);
}

std::string EvernoteNoteStore::errorCodeName(int code) {
    auto found = edam::_EDAMErrorCode_VALUES_TO_NAMES.find(code);
    return found != edam::_EDAMErrorCode_VALUES_TO_NAMES.end() ? found->second : std::to_string(code);
}

// Sending and receiving are separate callables because the HTTP exchange has to happen between
// them, where a generated client's combined call would expect the reply at once. On success error
// is left untouched, so callers must go by the returned bool. On failure the receiver may have
// filled its output in part, which is why the callers then drop it.
template <class Send, class Receive>
bool EvernoteNoteStore::exchange(const Send& send, const Receive& receive, std::string* error) const {
    std::string failure;
    try {
        // Checked before the message is built, since that message carries the authentication
        // token.
        if (!RetryingRequest::allowedURL(m_noteStoreURL)) {
            failure = localized("The Evernote address is not a secure one.");
        } else {
            auto request = std::make_shared<TMemoryBuffer>();
            edam::NoteStoreClient sender(strictProtocol(request));
            send(sender);
            HttpRequest post;
            post.method = "POST";
            post.url = m_noteStoreURL;
            post.body = request->getBufferAsString();
            // A note of many pages may take longer than any fixed limit on a slow line: past a megabyte
            // only a stall (nothing moving for the time-out) ends the exchange.
            post.timeout = post.body.size() > largeRequest ? 0 : m_timeout;
            // With the default of 60, a body of 2 MiB gets no total limit and a stall limit of 60
            // seconds, while one of 10 KB gets 60 for both.
            post.stallTimeout = m_timeout;
            post.setValue("application/x-thrift", "Content-Type");
            post.setValue("application/x-thrift", "Accept");
            HttpResponse response = HttpClient::perform(post);
            if (response.failed()) {
                failure = response.errorDescription;
            } else if (response.status != 200) {
                // Errors declared by the service do not come this way: they travel inside a Thrift
                // reply and are thrown by receive.
                failure = format(localized("Evernote answered with the HTTP status %d."), response.status);
            } else {
                auto reply = std::make_shared<TMemoryBuffer>(
                    response.body.data(), static_cast<uint32_t>(response.body.size()), TMemoryBuffer::COPY);
                edam::NoteStoreClient receiver(strictProtocol(reply));
                // Throws when the reply holds an exception instead of a result, so the return
                // below is reached only with a decoded answer.
                receive(receiver);
                return true;
            }
        }
    } catch (const edam::EDAMUserException& refused) {
        // The handlers run from the specific types to std::exception, the base of them all; placed
        // earlier, that one would swallow the error codes.
        failure = errorCodeName(refused.errorCode);
        // Optional Thrift fields count only when their __isset flag is on. With one, the text
        // reads like "BAD_DATA_FORMAT (Note.title)", without it just the name.
        if (refused.__isset.parameter) failure += " (" + refused.parameter + ")";
    } catch (const edam::EDAMSystemException& failed) {
        failure = errorCodeName(failed.errorCode);
        if (failed.__isset.message) failure += ": " + failed.message;
        if (failed.__isset.rateLimitDuration)
            failure += format(localized(" (try again in %d s)"), failed.rateLimitDuration);
    } catch (const edam::EDAMNotFoundException& missing) {
        failure = localized("Not found");
        if (missing.__isset.identifier) failure += ": " + missing.identifier;
        if (missing.__isset.key) failure += " (" + missing.key + ")";
    } catch (const apache::thrift::TApplicationException& broken) {
        failure = format(localized("The Evernote service failed: %@"), std::string(broken.what()));
    } catch (const std::exception& unreadable) {
        // Transport and protocol errors: a reply cut short, not strict, or over the limits.
        failure = format(localized("The Evernote service gave an unreadable answer: %@"),
                         std::string(unreadable.what()));
    }
    // Callers that do not want the reason may pass null.
    if (error) *error = failure;
    return false;
}

std::optional<std::vector<edam::Notebook>> EvernoteNoteStore::listNotebooks(std::string* error) const {
    std::vector<edam::Notebook> notebooks;
    bool answered =
        exchange([&](edam::NoteStoreClient& client) { client.send_listNotebooks(m_authenticationToken); },
                 [&](edam::NoteStoreClient& client) { client.recv_listNotebooks(notebooks); }, error);
    if (!answered) return std::nullopt;
    return notebooks;
}

// The note returned is the one decoded from the service's reply, not a copy of the argument.
std::optional<edam::Note> EvernoteNoteStore::createNote(const edam::Note& note, std::string* error) const {
    edam::Note created;
    bool answered =
        exchange([&](edam::NoteStoreClient& client) { client.send_createNote(m_authenticationToken, note); },
                 [&](edam::NoteStoreClient& client) { client.recv_createNote(created); }, error);
    if (!answered) return std::nullopt;
    return created;
}

// Whatever recv_deleteNote returns is dropped: coming back without an exception is the sign of
// success.
bool EvernoteNoteStore::deleteNote(const std::string& guid, std::string* error) const {
    return exchange(
        [&](edam::NoteStoreClient& client) { client.send_deleteNote(m_authenticationToken, guid); },
        [&](edam::NoteStoreClient& client) { client.recv_deleteNote(); }, error);
}

void EvernoteNoteStore::listNotebooks(std::function<void(std::vector<edam::Notebook>)> success,
                                      Failure failure) const {
    // The job owns a copy of the store and both handlers, so the caller's store may be gone before
    // it runs.
    callQueue().async([store = *this, success = std::move(success), failure = std::move(failure)] {
        std::string error;
        auto notebooks = store.listNotebooks(&error);
        // Captures by value, because the locals of this job end before the main queue gets to the
        // block. One of the two handlers is chosen, and an empty one is skipped.
        DispatchQueue::main().async([=] {
            if (notebooks) {
                if (success) success(*notebooks);
            } else if (failure) {
                failure(error);
            }
        });
    });
}

void EvernoteNoteStore::createNote(edam::Note note, std::function<void(edam::Note)> success,
                                   Failure failure) const {
    // The note is taken over by the job, so later changes to the caller's note do not reach the
    // message.
    callQueue().async(
        [store = *this, note = std::move(note), success = std::move(success), failure = std::move(failure)] {
            std::string error;
            auto created = store.createNote(note, &error);
            DispatchQueue::main().async([=] {
                if (created) {
                    if (success) success(*created);
                } else if (failure) {
                    failure(error);
                }
            });
        });
}

void EvernoteNoteStore::deleteNote(std::string guid, std::function<void()> success, Failure failure) const {
    // Shares its queue with createNote, so a deletion asked for after a creation starts only when
    // that exchange has ended.
    callQueue().async(
        [store = *this, guid = std::move(guid), success = std::move(success), failure = std::move(failure)] {
            std::string error;
            bool deleted = store.deleteNote(guid, &error);
            DispatchQueue::main().async([=] {
                if (deleted) {
                    if (success) success();
                } else if (failure) {
                    failure(error);
                }
            });
        });
}

// Builds the message with the same protocol settings and send call as exchange, but needs no
// network. The result contains the authentication token, so it must be handled like one.
std::string EvernoteNoteStore::createNoteMessage(const edam::Note& note) const {
    auto request = std::make_shared<TMemoryBuffer>();
    edam::NoteStoreClient sender(strictProtocol(request));
    sender.send_createNote(m_authenticationToken, note);
    return request->getBufferAsString();
}

}  // namespace platform
