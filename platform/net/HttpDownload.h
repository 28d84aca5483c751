#pragma once
// One HTTP GET whose body goes straight into a file, on a thread of its own: bounded time to connect and
// without data (never a cap on the whole transfer's time, since language files are large), a cap on the
// file's size counted after decompression (so a small compressed reply cannot fill the disk), compressed
// replies accepted, http and https only with TLS verified as for every request (see CurlSetup.h). Progress
// goes to the main queue; the end, whatever it was, goes to the finished function on the download's thread.
// The caller decides what becomes of the file. Safe from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpResponse.h"

namespace platform {

class HttpDownload {
public:
    struct Options {
        double connectTimeout{ 30 };
        // Seconds without a byte of the reply.
        double stallTimeout{ 30 };
        // Bytes the file may grow to, after decompression; 0 for no cap.
        std::int64_t maxBytes{ 0 };
    };
    struct Result {
        HttpResponse::Error error{ HttpResponse::Error::None };
        std::string errorDescription;
        int status{ 0 };
        // The reply's status line as sent, e.g. "HTTP/1.1 404 Not Found" (empty without a reply).
        std::string statusLine;
        // Bytes of the body as they came over the wire (before decompression).
        std::int64_t bytesReceived{ 0 };
        bool failed() const { return error != HttpResponse::Error::None; }
    };

    // Starts the download of url into the file at path (made or replaced). progress (0 to 1, on the main
    // queue) may be empty. finished runs once, on the download's thread. A reply that ends before the
    // length it announced is a failure.
    static void start(std::string url, std::string path, Options options, std::function<void(float)> progress,
                      std::function<void(const Result&)> finished);

private:
    HttpDownload(std::string url, std::string path, Options options, std::function<void(float)> progress,
                 std::function<void(const Result&)> finished);
    Result run();
    static std::size_t receiveBody(char* bytes, std::size_t size, std::size_t count, void* context);
    static std::size_t receiveHeader(char* bytes, std::size_t size, std::size_t count, void* context);
    static int reportProgress(void* context, std::int64_t total, std::int64_t now, std::int64_t,
                              std::int64_t);

    const std::string m_url;
    const std::string m_path;
    const Options m_options;
    const std::function<void(float)> m_progress;
    const std::function<void(const Result&)> m_finished;
    std::FILE* m_file{ nullptr };
    bool m_writeFailed{ false };
    bool m_tooLarge{ false };
    std::int64_t m_written{ 0 };
    std::string m_statusLine;
    int m_reportedPercent{ -1 };
};

}  // namespace platform
