/*
 * Turns the note store's asynchronous answers into blocking calls and builds an Evernote note from
 * a document's pages. Each waiting operation gets a store from noteStoreToWaitFor, shares an
 * Answer with two handlers and sleeps until one of them raises done. uploadDocument reads the
 * document, finds the notebook, encodes the pages, composes the note and passes it to
 * createOrUpdateNote. m_notebook and m_noteId are its inputs, set beforehand; m_noteId and the two
 * message fields carry the outcome back to the caller.
 */
#include "export/Evernote/EvernoteUploader.h"

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/Log.h"
#include "platform/data/ObjectContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/services/evernote/EvernoteNoteStore.h"
#include "storage/Document.h"
#include "storage/Page.h"

namespace folivan {
namespace {

using platform::edam::Note;
using platform::edam::Notebook;
using platform::edam::Resource;

// One request's outcome, written by a handler on the main queue before it raises done.
template <class Result>
struct Answer {
    // Atomic because one thread raises it while another polls it. Writing result or error first
    // and done last makes them visible to the waiter once it sees done.
    std::atomic<bool> done{ false };
    // Present only after success; an empty result with done raised means the request failed.
    std::optional<Result> result;
    std::string error;
};

// Polls ten times a second and returns only after a handler has raised done, so the result may be
// read without a lock afterwards.
template <class Result>
void sleepUntilAnswered(const Answer<Result>& answer) {
    while (!answer.done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The note store of the signed-in account, or the reason there is none; waiting on the main thread is
// refused because the answer would have to come through the very loop that waits.
std::optional<platform::EvernoteNoteStore> noteStoreToWaitFor(std::string* error) {
    if (platform::Thread::isMainThread()) {
        *error = "Evernote requests are not waited for on the main thread";
        return std::nullopt;
    }
    auto store = platform::EvernoteNoteStore::forSession();
    if (!store) *error = platform::localized("Evernote is not signed in.");
    return store;
}

std::string hexadecimal(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The unsigned type matters: a negative char would index outside digits. Byte 0xAF gives 10
    // and 15, hence "af".
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Returns the raw digest, 16 bytes long, or an empty string when the digest can't be computed. The
// length is passed explicitly because a digest may contain zero bytes.
std::string md5(const platform::Data& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr)) return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Replaces each occurrence from left to right. The search resumes behind the inserted text, so a
// replacement that contains the searched text isn't replaced again. The searched text must not be
// empty.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

void EvernoteUploader::installMaker() {
    ServiceMakers::setEvernoteUploaderMaker([] { return init(); });
}

std::string EvernoteUploader::evernoteEncodeFix(const std::string& text) {
    return replaced(text, "&", "\uFF06");
}

// Expects a title that has been through evernoteEncodeFix, as uploadDocument does; a raw "&" would
// pass into the markup unescaped. "A<B" becomes "A&lt;B".
std::string EvernoteUploader::noteContent(const std::string& title, const std::vector<std::string>& media) {
    // The title is text inside <en-note>: after the ampersands are gone only the angle brackets could be
    // read as markup, and the service refuses a body that is not well-formed.
    std::string text = replaced(replaced(title, "<", "&lt;"), ">", "&gt;");
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml.dtd\"><en-note>" +
        text + "<br/>";
    // The title already ends with a break, so only the second and later elements get one in front:
    // two images give title, break, first, break, second.
    for (size_t i = 0; i < media.size(); ++i) content += (i ? "<br/>" : "") + media[i];
    return content + "</en-note>";
}

// The hash is how the service ties this element to the attached resource, so it has to come from
// the same resource that is sent with the note.
std::string EvernoteUploader::mediaElement(const Resource& resource) {
    return platform::format("<en-media type=\"%@\" hash=\"%@\"/>", resource.mime,
                            hexadecimal(resource.data.bodyHash));
}

std::optional<std::vector<std::string>> EvernoteUploader::notebookList() {
    std::string error;
    auto store = noteStoreToWaitFor(&error);
    if (!store) {
        m_errorMessage = error;
        return std::nullopt;
    }
    // Shared with both handlers, so the answer lives as long as whichever of them or this function
    // lets go last.
    auto answer = std::make_shared<Answer<std::vector<Notebook>>>();
    store->listNotebooks(
        [answer](std::vector<Notebook> notebooks) {
            answer->result = std::move(notebooks);
            answer->done = true;
        },
        [answer](const std::string& failure) {
            answer->error = failure;
            answer->done = true;
        });
    sleepUntilAnswered(*answer);
    if (!answer->result) {
        m_errorMessage = answer->error;
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& notebook : *answer->result) names.push_back(notebook.name);
    return names;
}

// Lists the notebooks anew on each call and searches them here. A missing store or a failed
// listing leaves the list empty and so ends in the same "not found" message as an unknown name.
std::optional<Notebook> EvernoteUploader::getNotebook(const std::string& name) {
    std::vector<Notebook> notebooks;
    std::string error;
    if (auto store = noteStoreToWaitFor(&error)) {
        auto answer = std::make_shared<Answer<std::vector<Notebook>>>();
        store->listNotebooks(
            [answer](std::vector<Notebook> listed) {
                answer->result = std::move(listed);
                answer->done = true;
            },
            [answer](const std::string&) { answer->done = true; });
        sleepUntilAnswered(*answer);
        if (answer->result) notebooks = std::move(*answer->result);
    }
    for (const auto& notebook : notebooks) {
        // The default flag is an optional field of the record, so its value counts only when it is
        // marked as set.
        if (name.empty() ? notebook.__isset.defaultNotebook && notebook.defaultNotebook
                         : notebook.name == name)
            return notebook;
    }
    setMessages(platform::format(platform::localized("Notebook %@ not found."), name));
    return std::nullopt;
}

std::optional<Resource> EvernoteUploader::createResourceFromUIImage(
    const std::shared_ptr<platform::Image>& image) {
    std::optional<platform::Data> jpeg;
    if (image) jpeg = platform::JpegCodec::encode(*image, jpegQuality);
    // A missing image, a failed encoding and an empty result all end here, with the messages set
    // and no resource.
    if (!jpeg || jpeg->empty()) {
        setMessages(platform::localized("Error reading file"));
        return std::nullopt;
    }
    KES_LOG("Evernote: content size is %d kB", static_cast<long long>(jpeg->size() / 1024));
    platform::edam::Data data;
    // The service's field takes the 16 bytes of the digest; the media element writes them in hex.
    data.__set_bodyHash(md5(*jpeg));
    // The __set_ calls also mark the optional fields as present; assigning the members directly
    // would leave them out of what is sent.
    data.__set_size(static_cast<int32_t>(jpeg->size()));
    data.__set_body(std::string(jpeg->begin(), jpeg->end()));
    Resource resource;
    resource.__set_data(std::move(data));
    resource.__set_mime("image/jpeg");
    return resource;
}

bool EvernoteUploader::uploadDocument(Document& document) {
    std::string exportName;
    std::vector<std::shared_ptr<Page>> pages;
    {
        auto context = document.context();
        // The context is held only while the name and page list are read, so encoding and network
        // waits don't block its other users. The lock stays unattached when the document has no
        // context.
        std::unique_lock<platform::ObjectContext> lock;
        if (context) lock = std::unique_lock(*context);
        exportName = document.exportName();
        pages = document.sortedPages();
    }
    std::optional<Notebook> notebook;
    // Without a name the note gets no notebook identifier. A name that can't be found stops the
    // upload before any page is encoded.
    if (m_notebook) {
        notebook = getNotebook(*m_notebook);
        if (!notebook) {
            platform::Console::write("Evernote: NOTEBOOK NOT FOUND!");
            m_errorMessage = platform::format(platform::localized("Notebook %@ not found"), *m_notebook);
            m_shortError = platform::localized("Notebook not found");
            return false;
        }
    }
    std::vector<Resource> resources;
    std::vector<std::string> media;
    for (const auto& page : pages) {
        auto resource = createResourceFromUIImage(page->rotatedProcessedUIImage());
        // A page that can't be encoded is left out and the rest go on. Both lists grow together,
        // so each media element has its resource.
        if (!resource) continue;
        // Must come before the move below, which hands over the digest this element is built from.
        media.push_back(mediaElement(*resource));
        resources.push_back(std::move(*resource));
    }
    platform::edam::NoteAttributes attributes;
    attributes.__set_source("Folivan");
    attributes.__set_sourceApplication("Folivan");
    const std::string title = evernoteEncodeFix(exportName);
    Note note;
    if (notebook) note.__set_notebookGuid(notebook->guid);
    note.__set_title(title);
    note.__set_content(noteContent(title, media));
    // The service counts in milliseconds: 1700000000 seconds become 1700000000000. Widening before
    // multiplying keeps the product from overflowing a 32-bit time.
    note.__set_created(static_cast<int64_t>(std::time(nullptr)) * 1000);
    if (!resources.empty()) note.__set_resources(std::move(resources));
    note.__set_attributes(std::move(attributes));
    // An identifier set beforehand names a placeholder; its presence in the record is what makes
    // createOrUpdateNote delete that note first.
    if (m_noteId) note.__set_guid(*m_noteId);

    auto created = createOrUpdateNote(note);
    // Replaced in either case: a failed creation also clears the old identifier, whose note
    // createOrUpdateNote may already have deleted.
    m_noteId = created && created->__isset.guid ? std::optional(created->guid) : std::nullopt;
    if (m_noteId) {
        setMessages(platform::localized("Note uploaded succesfully"));
        return true;
    }
    platform::Console::write(platform::format("Error creating evernote note: %@", m_errorMessage));
    return false;
}

std::optional<Note> EvernoteUploader::createOrUpdateNote(const Note& note) {
    std::string error;
    auto store = noteStoreToWaitFor(&error);
    if (!store) {
        m_errorMessage = error;
        return std::nullopt;
    }
    if (note.__isset.guid) {
        KES_LOG("Deleting evernote placeholder note");
        auto deleted = std::make_shared<Answer<bool>>();
        store->deleteNote(
            note.guid,
            [deleted] {
                deleted->result = true;
                deleted->done = true;
            },
            [deleted](const std::string& failure) {
                deleted->error = failure;
                deleted->done = true;
            });
        sleepUntilAnswered(*deleted);
        // Tests whether an answer is present, not the bool in it; the failure handler leaves it
        // empty.
        if (deleted->result) {
            KES_LOG("Deleting evernote placeholder note success");
        } else {
            KES_LOG("Deleting evernote placeholder note failed: %@", deleted->error);
        }
    }
    KES_LOG("Creating evernote note");
    auto answer = std::make_shared<Answer<Note>>();
    store->createNote(
        note,
        [answer](Note created) {
            answer->result = std::move(created);
            answer->done = true;
        },
        [answer](const std::string& failure) {
            answer->error = failure;
            answer->done = true;
        });
    sleepUntilAnswered(*answer);
    if (answer->result) {
        KES_LOG("Creating evernote note was successful");
        // The note's identity and title only: the rest is the user's content.
        KES_LOG("Evernote thread status: %@ %@", answer->result->guid, answer->result->title);
    } else {
        KES_LOG("Creating evernote note failed: %@", answer->error);
        KES_LOG("Evernote thread status: %@", std::string("none"));
        m_errorMessage = answer->error;
    }
    return answer->result;
}

// Needs no wait and so has no main-thread check. The empty handlers drop the outcome, and without
// a session or an identifier nothing is sent.
void EvernoteUploader::deleteNote() {
    auto store = platform::EvernoteNoteStore::forSession();
    if (store && m_noteId) store->deleteNote(*m_noteId, {}, {});
}

}  // namespace folivan
