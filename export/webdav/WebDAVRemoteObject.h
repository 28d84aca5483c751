#pragma once
// One resource on a WebDAV server, a file or a folder, by its plain (unescaped) server path: loads its DAV
// properties (PROPFIND depth 0), lists its children (depth 1), uploads a local file (PUT, then MOVE),
// creates a folder (MKCOL) and deletes (DELETE) through the neon session of its WebDAVSession, which must
// outlive it. It keeps the outcome of its last request. Used on the thread of its session; requests block
// it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

struct ne_session_s;
struct ne_request_s;
struct ne_prop_result_set_s;

namespace folivan {

class WebDAVRemoteObject {
public:
    // The outcome neon gives a request it ended at a redirect, which is reported and never followed.
    static constexpr int redirectStatus = 9;

    // Loads the properties at once.
    static std::shared_ptr<WebDAVRemoteObject> init(const std::string& path, ne_session_s* session);
    // Sends nothing.
    static std::shared_ptr<WebDAVRemoteObject> initWithoutRefresh(const std::string& path,
                                                                  ne_session_s* session);

    // The last path component; for a folder path ending in "/", its last name; "" for an empty path.
    std::string name() const;
    bool exists() const { return m_status == 0; }
    // The last property load was answered, whole, with a 404: nothing is there. A load that failed
    // otherwise (a server error, a reply cut short) tells nothing either way.
    bool isMissing() const { return m_loadHttpStatus == 404 && m_loadWhole; }
    bool gotError() const { return m_status != 0; }
    bool isDirectory() const;

    // The resources one level below, with their properties; the folder itself is left out.
    std::vector<std::shared_ptr<WebDAVRemoteObject>> getChildren();
    // The resource of that name inside this one, with its properties loaded.
    std::shared_ptr<WebDAVRemoteObject> getChild(const std::string& name);
    // Dispatches a prepared request, its reply bounded as listings are, and records whether a 2xx reply
    // came. Destroys the request.
    bool query(ne_request_s* request);
    // Puts the file's bytes at the path, with the MIME type (application/octet-stream for none): under a
    // hidden name beside it first, then renamed (MOVE) over the path, so that an upload cut short leaves
    // neither a part under the path nor the copy there lost; the hidden name is deleted when that fails.
    // A server that refuses the detour with an error reply gets the bytes at the path in one request;
    // when that fails, the path is deleted only if the last property load found nothing there. A file
    // that cannot be read, or a path that the last property load found to be a folder (or redirected),
    // fails with no request.
    bool createFromLocalFile(const std::string& localPath, const std::string& contentType);
    bool createAsDirectory();
    bool deleteDirectory();
    void refreshProperties();

    // "creationdate": RFC 3339 without fractions; "getlastmodified": RFC 1123, RFC 850 or asctime, with
    // English names whatever the process locale. Nothing for any other form.
    static std::optional<platform::Date> parseCreationDate(const std::string& text);
    static std::optional<platform::Date> parseLastModified(const std::string& text);

    const std::string& remotePath() const { return m_remotePath; }
    int status() const { return m_status; }
    // The HTTP status code of the last property load's reply; 0 when no reply came.
    int loadStatusCode() const { return m_loadHttpStatus; }
    const std::string& errorMessage() const { return m_errorMessage; }
    const std::optional<platform::Date>& creationDate() const { return m_creationDate; }
    const std::optional<std::string>& displayName() const { return m_displayName; }
    const std::optional<std::string>& contentLanguage() const { return m_contentLanguage; }
    const std::optional<std::string>& contentLength() const { return m_contentLength; }
    const std::optional<std::string>& contentType() const { return m_contentType; }
    const std::optional<std::string>& eTag() const { return m_eTag; }
    const std::optional<platform::Date>& lastModified() const { return m_lastModified; }
    const std::optional<std::string>& lockDiscovery() const { return m_lockDiscovery; }
    const std::optional<std::string>& resourceType() const { return m_resourceType; }
    const std::optional<std::string>& supportedLock() const { return m_supportedLock; }

    WebDAVRemoteObject(std::string path, ne_session_s* session)
        : m_remotePath(std::move(path)), m_session(session) {}

private:
    // One PROPFIND of the ten properties; calls back per resource with its unescaped path.
    int propfind(int depth, void (*result)(void*, const std::string&, const ne_prop_result_set_s*),
                 void* context);
    void parseDAVProperty(const ne_prop_result_set_s* results);
    // A hidden name in the same folder for the bytes of an upload under way; a new one each time.
    std::string partPath() const;
    bool put(const std::string& path, int fd, long long size, const std::string& contentType);
    bool moveTo(const std::string& from, const std::string& to);
    // Sends the request with its reply bounded; answers neon's outcome. The request stays the caller's.
    int dispatch(ne_request_s* request);
    // Deletes the path, keeping the reason of what failed before.
    void deleteQuietly(const std::string& path);
    std::string sessionError() const;

    std::string m_remotePath;
    int m_status{ 0 };
    // The HTTP status of the last property load; 404 tells that nothing was there.
    int m_loadHttpStatus{ 0 };
    // The last property load's reply was read to its end.
    bool m_loadWhole{ false };
    // The HTTP status of the last query's reply; 0 when none came.
    int m_replyCode{ 0 };
    std::string m_errorMessage;
    std::optional<platform::Date> m_creationDate;
    std::optional<std::string> m_displayName;
    std::optional<std::string> m_contentLanguage;
    std::optional<std::string> m_contentLength;
    std::optional<std::string> m_contentType;
    std::optional<std::string> m_eTag;
    std::optional<platform::Date> m_lastModified;
    std::optional<std::string> m_lockDiscovery;
    std::optional<std::string> m_resourceType;
    std::optional<std::string> m_supportedLock;
    ne_session_s* m_session;
};

}  // namespace folivan
