// The Evernote uploader against the fake note store: the note as the service decodes it (ENML body, one
// JPEG resource per page with its digest, attributes, the created time), the notebook it goes to, the
// placeholder it replaces, and every way the service or the network can fail, each ending as a refusal
// with its reason within the time-out.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <chrono>
#include <ctime>

#include "platform/foundation/Thread.h"
#include "platform/services/evernote/EvernoteNoteStore.h"
#include "tests/export/Evernote/EvernoteFixture.h"

namespace folivan::testing {
namespace {

using platform::edam::Note;

// Sends documents through EvernoteUploader to a fake note store and compares three things: the
// note as the service decoded it, the raw request, and what the uploader says about the result.
// Calls that wait for the service are made off the main thread, since the uploader refuses them on
// it, while the test keeps the main thread. The fake collects notes and calls over a whole test,
// so loops look at the last note or compare with a count taken before. Failures are armed just
// before the call they are meant for, by an exception for a named call or by a scripted HTTP
// reply.
const std::string declarations =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml.dtd\">";

// Gives the digest in the two forms a note needs: 16 raw bytes for the resource's bodyHash, or 32
// lowercase hex digits for the hash attribute of en-media.
std::string md5(const std::string& bytes, bool hex) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string raw(reinterpret_cast<char*>(digest), length);
    if (!hex) return raw;
    char text[3];
    std::string out;
    // The bytes are taken as unsigned: a negative char would be widened with its sign and no
    // longer print as two digits. The 02 in the format keeps leading zeros, so the byte 10 gives
    // "0a".
    for (unsigned char byte : raw) {
        std::snprintf(text, sizeof text, "%02x", byte);
        out += text;
    }
    return out;
}

bool wellFormed(const std::string& xml) {
    // The document type names a DTD on the network. XML_PARSE_NONET keeps the parser from fetching
    // it, so this judges well-formedness only, not whether the elements are allowed in ENML.
    xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "note.enml", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) return false;
    xmlFreeDoc(document);
    return true;
}

class EvernoteUploaderTest : public EvernoteFixture {
protected:
    // The fixture has to be set up before signIn can use its service; the tests below then start
    // with a valid account.
    void SetUp() override {
        EvernoteFixture::SetUp();
        signIn();
    }
    Note onlyNote() {
        auto notes = m_evernote.createdNotes();
        EXPECT_EQ(notes.size(), 1u);
        return notes.empty() ? Note() : notes.front();
    }
};

TEST_F(EvernoteUploaderTest, TheNoteHoldsTheNameThenOneImagePerPage) {
    // No page, one page and two pages are the cases that differ: no resources at all, one image
    // without a separator, and one separator between two images.
    for (int pages : { 0, 1, 2 }) {
        SCOPED_TRACE(pages);
        std::string uuid = makeDocument("Receipts", pages);
        auto uploader = EvernoteUploader::init();
        auto before = std::time(nullptr);
        ASSERT_TRUE(upload(*uploader, uuid));
        auto after = std::time(nullptr);
        auto notes = m_evernote.createdNotes();
        // Each round adds one note to those the fake already holds, so the rounds see 1, 2 and 3.
        ASSERT_EQ(notes.size(), size_t(pages == 0 ? 1 : pages == 1 ? 2 : 3));
        const Note& note = notes.back();

        std::string media;
        ASSERT_EQ(note.resources.size(), size_t(pages));
        // Without pages the field is left unset in the Thrift struct, rather than sent as an empty
        // list.
        EXPECT_EQ(note.__isset.resources, pages > 0);
        for (const auto& resource : note.resources) {
            const std::string& body = resource.data.body;
            EXPECT_EQ(body.substr(0, 2), "\xFF\xD8") << "a JPEG";
            EXPECT_EQ(resource.data.size, int(body.size()));
            EXPECT_EQ(resource.data.bodyHash.size(), 16u);
            EXPECT_EQ(resource.data.bodyHash, md5(body, false));
            EXPECT_EQ(resource.mime, "image/jpeg");
            // The line break goes between images, never after the last: two pages give media,
            // break, media. The break after the name is separate and is there even with no pages.
            media += (media.empty() ? "" : "<br/>") +
                     ("<en-media type=\"image/jpeg\" hash=\"" + md5(body, true) + "\"/>");
        }
        EXPECT_EQ(note.content, declarations + "<en-note>Receipts<br/>" + media + "</en-note>");
        EXPECT_TRUE(wellFormed(note.content));
        EXPECT_EQ(note.title, "Receipts");
        // The time is cut to whole seconds and given in milliseconds, which is what makes the next
        // two bounds exact. A note made 12.7 s after some full minute counts as 12000 ms, and the
        // clock readings around it are whole seconds too.
        EXPECT_EQ(note.created % 1000, 0);
        EXPECT_GE(note.created, before * 1000);
        EXPECT_LE(note.created, after * 1000);
        EXPECT_EQ(note.attributes.source, "Folivan");
        EXPECT_EQ(note.attributes.sourceApplication, "Folivan");
        EXPECT_FALSE(note.__isset.tagNames);
        EXPECT_FALSE(note.__isset.guid);
        // The id is the one the service gave, numbered by the fake in the order of creation.
        EXPECT_EQ(uploader->noteId(),
                  std::optional<std::string>("note-guid-" + std::to_string(notes.size())));
        EXPECT_EQ(uploader->errorMessage(), "Note uploaded succesfully");
        EXPECT_EQ(uploader->shortError(), "Note uploaded succesfully");
    }
    // Each page's bytes travel once: the request is not much more than the images themselves.
    auto requests = m_evernote.server().requests(FakeEvernote::noteStorePath());
    size_t images = 0;
    const auto notes = m_evernote.createdNotes();
    for (const auto& resource : notes.back().resources)
        images += resource.data.body.size();
    // The 2048 bytes leave room for the note's text and the Thrift framing. A second copy of the
    // images, or a Base64 form that adds a third, would go past that once the images are large
    // enough.
    EXPECT_LT(requests.back().body.size(), images + 2048);
    EXPECT_EQ(requests.back().headers["content-type"], "application/x-thrift");
    EXPECT_EQ(requests.back().headers["accept"], "application/x-thrift");
}

// An ampersand becomes the full-width U+FF06 in title and body alike, so the body needs no entity
// for it and the title shows the same text.
TEST_F(EvernoteUploaderTest, TheTitleKeepsItsTextAndTheBodyStaysWellFormed) {
    auto uploader = EvernoteUploader::init();
    ASSERT_TRUE(upload(*uploader, makeDocument("Nuts & Bolts", 0)));
    const Note note = m_evernote.createdNotes().back();
    EXPECT_EQ(note.title, "Nuts \uFF06 Bolts");
    EXPECT_EQ(note.content, declarations + "<en-note>Nuts \uFF06 Bolts<br/></en-note>");
    EXPECT_TRUE(wellFormed(note.content));
    // Only the ampersand is replaced here; angle brackets and quotes pass through and are left to
    // noteContent.
    EXPECT_EQ(EvernoteUploader::evernoteEncodeFix("&<&>\""), "\uFF06<\uFF06>\"");

    // Export names lose angle brackets already; a title that kept one still makes a well-formed body.
    struct Case {
        std::string title, bodyText;
    };
    // The brackets become entities after the title is taken as plain text, so even "<br/>" shows
    // as five characters and adds no line break. A full-width ampersand already in the title stays
    // as it is.
    for (const Case& c : { Case{ "a<b", "a&lt;b" }, Case{ "x > y \uFF06 z", "x &gt; y \uFF06 z" },
                           Case{ "<br/>", "&lt;br/&gt;" } }) {
        SCOPED_TRACE(c.title);
        std::string content = EvernoteUploader::noteContent(c.title, {});
        EXPECT_EQ(content, declarations + "<en-note>" + c.bodyText + "<br/></en-note>");
        EXPECT_TRUE(wellFormed(content));
    }
}

TEST_F(EvernoteUploaderTest, TheNotebookIsFoundByItsExactNameOrAsTheDefault) {
    struct Case {
        std::optional<std::string> notebook;
        std::optional<std::string> guid;  // of the notebook the note names; nothing: none named
    };
    // An empty name and no name differ: the empty one is resolved to the default notebook and its
    // guid is sent, while with none the field stays unset and the service chooses.
    for (const Case& c :
         { Case{ "Work", "guid-work" }, Case{ "", "guid-inbox" }, Case{ std::nullopt, std::nullopt } }) {
        SCOPED_TRACE(c.notebook.value_or("(none)"));
        auto uploader = EvernoteUploader::init();
        uploader->setNotebook(c.notebook);
        ASSERT_TRUE(upload(*uploader, m_document->documentUUID()));
        const Note note = m_evernote.createdNotes().back();
        EXPECT_EQ(note.__isset.notebookGuid, c.guid.has_value());
        if (c.guid) {
            EXPECT_EQ(note.notebookGuid, *c.guid);
        }
    }

    auto uploader = EvernoteUploader::init();
    // The notebook is called "Work", so this differs only in case and has to count as not found.
    uploader->setNotebook("work");
    auto created = m_evernote.createdNotes().size();
    EXPECT_FALSE(upload(*uploader, m_document->documentUUID()));
    EXPECT_EQ(uploader->errorMessage(), "Notebook work not found");
    EXPECT_EQ(uploader->shortError(), "Notebook not found");
    EXPECT_EQ(uploader->noteId(), std::nullopt);
    EXPECT_TRUE(consoleHas("Evernote: NOTEBOOK NOT FOUND!"));
    EXPECT_EQ(m_evernote.createdNotes().size(), created) << "nothing is sent";
}

// The deletion is a courtesy: whether it works or fails, the new note is sent afterwards and the
// upload succeeds.
TEST_F(EvernoteUploaderTest, APlaceholderIsDeletedBeforeTheNoteIsCreatedWhateverTheDeletionGives) {
    for (bool deletionFails : { false, true }) {
        SCOPED_TRACE(deletionFails);
        if (deletionFails) {
            m_evernote.throwNext("deleteNote", [] {
                platform::edam::EDAMNotFoundException missing;
                missing.__set_identifier("Note.guid");
                missing.__set_key("placeholder-guid");
                throw missing;
            });
        }
        // The list of calls grows over both rounds, so only the part after this count belongs to
        // the present upload.
        auto callsBefore = m_evernote.calls().size();
        auto uploader = EvernoteUploader::init();
        uploader->setNoteId("placeholder-guid");
        ASSERT_TRUE(upload(*uploader, m_document->documentUUID()));
        auto calls = m_evernote.calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + long(callsBefore), calls.end()),
                  (std::vector<std::string>{ "deleteNote", "createNote" }));
        // The note goes out with the placeholder's guid still in it, but the uploader takes over
        // the id from the service's answer. Keeping the old one would leave it pointing at a
        // deleted note.
        EXPECT_EQ(m_evernote.createdNotes().back().guid, "placeholder-guid");
        EXPECT_NE(uploader->noteId(), std::optional<std::string>("placeholder-guid"));
        // The round without a failure runs first, so the message of the failing round cannot be
        // there yet when its absence is checked.
        EXPECT_EQ(
            consoleHas("Deleting evernote placeholder note failed: Not found: Note.guid (placeholder-guid)"),
            deletionFails);
    }
}

TEST_F(EvernoteUploaderTest, EveryFailureIsARefusalWithItsReasonWithinTheTimeOut) {
    const std::string path = FakeEvernote::noteStorePath();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // The text the error has to begin with. Empty means that any non-empty reason will do, as
        // for network errors whose wording is not the uploader's own.
        std::string errorStart;
    };
    ServiceFakeServer::Reply dropped;
    dropped.drop = true;
    const Case cases[] = {
        { "a refused note",
          [this] {
              m_evernote.throwNext("createNote", [] {
                  platform::edam::EDAMUserException refused;
                  refused.errorCode = platform::edam::ENML_VALIDATION;
                  refused.__set_parameter("Note.content");
                  throw refused;
              });
          },
          "ENML_VALIDATION (Note.content)" },
        { "a code this client has no name for",
          [this] {
              m_evernote.throwNext("createNote", [] {
                  platform::edam::EDAMUserException refused;
                  // A newer service may send codes outside the enumeration; the number itself then
                  // stands as the reason.
                  refused.errorCode = static_cast<platform::edam::EDAMErrorCode>(16);
                  throw refused;
              });
          },
          "16" },
        { "a rate limit",
          [this] {
              m_evernote.throwNext("createNote", [] {
                  platform::edam::EDAMSystemException limited;
                  limited.errorCode = platform::edam::RATE_LIMIT_REACHED;
                  limited.__set_rateLimitDuration(30);
                  throw limited;
              });
          },
          "RATE_LIMIT_REACHED (try again in 30 s)" },
        { "a failing service",
          [this] { m_evernote.throwNext("createNote", [] { throw std::runtime_error("disk on fire"); }); },
          "The Evernote service failed: disk on fire" },
        { "HTTP 500", [&] { m_evernote.server().script(path, { ServiceFakeServer::Reply(500, "oops") }); },
          "Evernote answered with the HTTP status 500." },
        { "a reply that is not Thrift",
          [&] { m_evernote.server().script(path, { ServiceFakeServer::Reply(200, "{}") }); },
          "The Evernote service gave an unreadable answer" },
        { "a dropped connection", [&] { m_evernote.server().script(path, { dropped }); }, "" },
        { "silence", [&] { m_evernote.server().script(path, { ServiceFakeServer::Reply(200, "", 20) }); },
          "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Armed before the upload, and used up by the one request that follows, so no case leaks
        // into the next.
        c.arrange();
        auto uploader = EvernoteUploader::init();
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(upload(*uploader, m_document->documentUUID()));
        // The scripted silence lasts longer than this bound, so staying under it shows that the
        // uploader gave up by itself and did not wait for the late reply.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(uploader->noteId(), std::nullopt);
        EXPECT_FALSE(uploader->errorMessage().empty());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; an empty prefix always matches.
        EXPECT_EQ(uploader->errorMessage().rfind(c.errorStart, 0), 0u) << uploader->errorMessage();
        EXPECT_TRUE(consoleHas("Error creating evernote note: " + uploader->errorMessage()));
    }
}

TEST_F(EvernoteUploaderTest, ALargeNoteIsHeldOnlyByTheServiceStallingNotByItsSize) {
    // The store is used directly because the test needs a time-out of its own, as short as 1,
    // which the uploader offers no way to set here.
    platform::EvernoteNoteStore store(m_evernote.noteStoreURL(), m_evernote.authenticationToken(), 1);
    Note note;
    note.__set_title("Big");
    // 3 << 20 is 3,145,728 bytes, so that sending takes a noticeable part of the call.
    note.__set_content(std::string(3 << 20, 'x'));
    // Sent and answered normally, although sending it may take longer than the time-out on a slow line.
    std::string error;
    EXPECT_TRUE(offMainThread([&] { return store.createNote(note, &error).has_value(); })) << error;
    // The same note again, but now the service takes the request and stays silent for longer than
    // the bound checked below.
    m_evernote.server().script(FakeEvernote::noteStorePath(), { ServiceFakeServer::Reply(200, "", 20) });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(offMainThread([&] { return store.createNote(note, &error).has_value(); }));
    // libcurl judges a stall by the speed of its last seconds, which the upload itself keeps up a while.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15))
        << "a stall still ends it";
    EXPECT_FALSE(error.empty());
}

TEST_F(EvernoteUploaderTest, ListsNotebooksInTheServicesOrderAndSkipsFieldsItDoesNotKnow) {
    m_evernote.setNotebooks(
        { FakeEvernote::notebook("Work", "guid-work"), FakeEvernote::notebook("Inbox", "guid-inbox", true) });
    auto names = offMainThread([] { return EvernoteUploader::init()->notebookList(); });
    // Inbox is the default notebook and still comes second: the list is not sorted, nor is the
    // default moved to the front.
    EXPECT_EQ(names, (std::optional<std::vector<std::string>>{ { "Work", "Inbox" } }));

    // A reply as the real service sends it, with fields of its own around ours.
    auto reply = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    // The two zeros set no limit on strings and containers; the two flags ask for the strict form,
    // which puts a version in front of each message.
    apache::thrift::protocol::TBinaryProtocol out(reply, 0, 0, true, true);
    using apache::thrift::protocol::TType;
    out.writeMessageBegin("listNotebooks", apache::thrift::protocol::T_REPLY, 0);
    out.writeStructBegin("result");
    // Thrift puts a call's return value in field 0 of the result struct; declared exceptions take
    // the other numbers.
    out.writeFieldBegin("success", TType::T_LIST, 0);
    out.writeListBegin(TType::T_STRUCT, 1);
    out.writeStructBegin("Notebook");
    // The binary protocol writes only a field's type and number, so the names given here never
    // reach the client: 1 and 2 are what it knows guid and name by.
    out.writeFieldBegin("guid", TType::T_STRING, 1);
    out.writeString(std::string("guid-shared"));
    out.writeFieldEnd();
    out.writeFieldBegin("name", TType::T_STRING, 2);
    out.writeString(std::string("Shared"));
    out.writeFieldEnd();
    // This field and the next two are extras of different types. The client has to skip each by
    // its type; a wrong length would shift everything read after it.
    out.writeFieldBegin("updateSequenceNum", TType::T_I32, 5);
    out.writeI32(42);
    out.writeFieldEnd();
    out.writeFieldBegin("serviceCreated", TType::T_I64, 7);
    out.writeI64(1386000000000);
    out.writeFieldEnd();
    out.writeFieldBegin("stack", TType::T_STRING, 12);
    out.writeString(std::string("Projects"));
    out.writeFieldEnd();
    // The stop byte ends the notebook; without it the reader would take the bytes that follow for
    // another field.
    out.writeFieldStop();
    out.writeStructEnd();
    out.writeListEnd();
    out.writeFieldEnd();
    out.writeFieldStop();
    out.writeStructEnd();
    out.writeMessageEnd();
    // The reply is sent as it stands for the next request, so the notebooks set above play no part
    // in it.
    m_evernote.server().script(FakeEvernote::noteStorePath(),
                               { ServiceFakeServer::Reply(200, reply->getBufferAsString()) });
    names = offMainThread([] { return EvernoteUploader::init()->notebookList(); });
    EXPECT_EQ(names, (std::optional<std::vector<std::string>>{ { "Shared" } }));
}

TEST_F(EvernoteUploaderTest, WaitingOperationsRefuseTheMainThreadAndDeletionDoesNotWait) {
    auto uploader = EvernoteUploader::init();
    auto started = std::chrono::steady_clock::now();
    // Called directly on the main thread, unlike elsewhere: both operations have to refuse at once
    // instead of blocking the user interface.
    EXPECT_EQ(uploader->notebookList(), std::nullopt);
    EXPECT_FALSE(uploader->uploadDocument(*m_document));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // Signing in makes no note store call either, so an empty list proves that the two refusals
    // sent nothing.
    EXPECT_TRUE(m_evernote.calls().empty());

    uploader->setNoteId("old-note");
    // Returns before the service has answered, which is why it is allowed here; the deletion is
    // seen only by running the main loop.
    uploader->deleteNote();
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_evernote.deletedGuids().empty(); }));
    EXPECT_EQ(m_evernote.deletedGuids(), (std::vector<std::string>{ "old-note" }));

    platform::EvernoteSession::shared().logout();
    // Off the main thread, so this time the refusal comes from the missing account and not from
    // the thread.
    EXPECT_EQ(offMainThread([] { return EvernoteUploader::init()->notebookList(); }), std::nullopt);
}

}  // namespace
}  // namespace folivan::testing
