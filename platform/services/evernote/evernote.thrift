// The part of Evernote's note store that the application uses: listing notebooks, creating a note of page
// images, deleting a note. Field ids are the service's own, so only the fields written here travel and
// any other field in a reply is skipped by the reader.

namespace cpp platform.edam

enum EDAMErrorCode {
    BAD_DATA_FORMAT = 2,
    PERMISSION_DENIED = 3,
    DATA_REQUIRED = 5,
    QUOTA_REACHED = 7,
    INVALID_AUTH = 8,
    AUTH_EXPIRED = 9,
    ENML_VALIDATION = 11,
    LEN_TOO_LONG = 14,
    RATE_LIMIT_REACHED = 19
}

struct Data {
    1: optional binary bodyHash,
    2: optional i32 size,
    3: optional binary body
}

struct Resource {
    3: optional Data data,
    4: optional string mime
}

struct NoteAttributes {
    14: optional string source,
    16: optional string sourceApplication
}

struct Note {
    1: optional string guid,
    2: optional string title,
    3: optional string content,
    6: optional i64 created,
    11: optional string notebookGuid,
    13: optional list<Resource> resources,
    14: optional NoteAttributes attributes,
    15: optional list<string> tagNames
}

struct Notebook {
    1: optional string guid,
    2: optional string name,
    6: optional bool defaultNotebook
}

exception EDAMUserException {
    1: required EDAMErrorCode errorCode,
    2: optional string parameter
}

exception EDAMSystemException {
    1: required EDAMErrorCode errorCode,
    2: optional string message,
    3: optional i32 rateLimitDuration
}

exception EDAMNotFoundException {
    1: optional string identifier,
    2: optional string key
}

service NoteStore {
    list<Notebook> listNotebooks(1: string authenticationToken)
        throws (1: EDAMUserException userException, 2: EDAMSystemException systemException),

    Note createNote(1: string authenticationToken, 2: Note note)
        throws (1: EDAMUserException userException, 2: EDAMSystemException systemException,
                3: EDAMNotFoundException notFoundException),

    i32 deleteNote(1: string authenticationToken, 2: string guid)
        throws (1: EDAMUserException userException, 2: EDAMSystemException systemException,
                3: EDAMNotFoundException notFoundException)
}
