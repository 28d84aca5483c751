#pragma once
// The Google Drive client (API v2): lists files by a query, its pages merged into one answer when
// shouldFetchNextPages is on, and inserts a file with its metadata (multipart, or resumable above 5 MiB).
// Requests run on the service's queue under the services' retry rules (one try when retryEnabled is off,
// besides the one refresh of a refused token), signed by the authorizer; each ticket's completion runs on
// the main thread, never after the ticket was cancelled. Made and used on the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/OperationQueue.h"
#include "platform/net/HttpResponse.h"
#include "platform/services/GoogleAuthorizer.h"

namespace platform {

struct DriveParentReference {
    std::string identifier;
    bool isRoot{ false };
};

struct DriveFile {
    std::string identifier;
    std::string title;
    std::string mimeType;
    std::vector<DriveParentReference> parents;
};

struct DriveFileList {
    std::vector<DriveFile> items;
};

class DriveTicket {
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    std::atomic<bool> m_cancelled{ false };
};

class DriveService {
public:
    static constexpr std::size_t largestMultipartUpload = 5u * 1024 * 1024;

    DriveService();
    ~DriveService();

    bool shouldFetchNextPages() const { return m_fetchNextPages; }
    void setShouldFetchNextPages(bool fetch) { m_fetchNextPages = fetch; }
    bool retryEnabled() const { return m_retryEnabled; }
    void setRetryEnabled(bool enabled) { m_retryEnabled = enabled; }
    std::shared_ptr<GoogleAuthorizer> authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<GoogleAuthorizer> authorizer) { m_authorizer = std::move(authorizer); }
    // Seconds before a failed request's second try (doubled before the third).
    void setRetryBackOff(double seconds) { m_backOff = seconds; }

    // files list: q and maxResults; the error is empty on success.
    std::shared_ptr<DriveTicket> listFiles(
        const std::string& query, int maxResults,
        std::function<void(const DriveFileList&, const std::string& error)> completion);
    // files insert: the metadata (title, parents) and the bytes of the file at path.
    std::shared_ptr<DriveTicket> insertFile(
        const DriveFile& metadata, const std::string& path, const std::string& mimeType,
        std::function<void(const DriveFile&, const std::string& error)> completion);

    // The service's error.message, or the transport's description; never the request itself.
    static std::string errorText(const HttpResponse& response);

private:
    std::shared_ptr<DriveTicket> run(std::function<std::function<void()>(const std::function<bool()>&)> work);

    bool m_fetchNextPages{ false };
    bool m_retryEnabled{ false };
    double m_backOff{ 1 };
    std::shared_ptr<GoogleAuthorizer> m_authorizer;
    OperationQueue m_queue{ "Google Drive requests" };
};

}  // namespace platform
