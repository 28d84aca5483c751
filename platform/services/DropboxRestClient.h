#pragma once
// A Dropbox client over the shared session, speaking API v2: lists a folder (following has_more), creates
// a folder, uploads a local file (a session upload above 150 MiB). Requests run one after another on the
// client's own queue under the services' retry rules; every answer reaches the weakly held delegate on the
// main thread, and none after cancelAllRequests. Made and used on the main thread.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/OperationQueue.h"
#include "platform/net/HttpResponse.h"

namespace platform {

class DropboxRestClient;

struct DropboxMetadata {
    std::string path;  // as Dropbox displays it; "/" for the top
    std::string filename;
    bool isDirectory{ false };
    std::vector<DropboxMetadata> contents;
};

class DropboxRestClientDelegate {
public:
    virtual ~DropboxRestClientDelegate() = default;
    virtual void loadedMetadata(DropboxRestClient&, const DropboxMetadata&) {}
    virtual void loadMetadataFailedWithError(DropboxRestClient&, const std::string&) {}
    virtual void createdFolder(DropboxRestClient&, const DropboxMetadata&) {}
    virtual void createFolderFailedWithError(DropboxRestClient&, const std::string&) {}
    // The Dropbox path the file got, and the local file it came from.
    virtual void uploadedFile(DropboxRestClient&, const std::string&, const std::string&,
                              const DropboxMetadata&) {}
    virtual void uploadFileFailedWithError(DropboxRestClient&, const std::string&) {}
};

class DropboxRestClient : public std::enable_shared_from_this<DropboxRestClient> {
public:
    explicit DropboxRestClient(std::weak_ptr<DropboxRestClientDelegate> delegate);
    ~DropboxRestClient();

    void loadMetadata(const std::string& path);
    void createFolder(const std::string& path);
    // Uploads the file at fromPath as filename into the folder toPath ("/" for the top); a file of that
    // name already there leaves both, the new one renamed by Dropbox.
    void uploadFile(const std::string& filename, const std::string& toPath, const std::string& fromPath);
    void cancelAllRequests();
    // Bytes above which a file goes up in an upload session (Dropbox takes at most 150 MiB at once), and
    // the bytes of each part of a session.
    void setUploadLimits(std::size_t largestSimpleUpload, std::size_t sessionPart);

    // The path as API v2 writes it: "" for the top, otherwise one leading "/" and none at the end.
    static std::string apiPath(const std::string& path);
    // The service's error_summary, or the transport's description; never the request itself.
    static std::string errorText(const HttpResponse& response);
    // JSON with every character outside ASCII escaped, as an HTTP header can carry it.
    static std::string asciiJSON(const std::string& json);

private:
    using Answer = std::function<void(DropboxRestClientDelegate&, DropboxRestClient&)>;
    // Runs work on the queue and hands its answer to the delegate on the main thread.
    void run(std::function<Answer(const std::function<bool()>& cancelled)> work);

    std::weak_ptr<DropboxRestClientDelegate> m_delegate;
    std::size_t m_largestSimpleUpload{ 150u * 1024 * 1024 };
    std::size_t m_sessionPart{ 64u * 1024 * 1024 };
    OperationQueue m_queue{ "Dropbox requests" };
    // Bumped by cancelAllRequests, so answers of earlier requests are dropped.
    std::shared_ptr<std::atomic<int>> m_generation{ std::make_shared<std::atomic<int>>(0) };
};

}  // namespace platform
