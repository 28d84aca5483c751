/*
 * Streams the body of one GET into a file, with libcurl calling back into the object that started
 * it. start() hands the object to a new thread, where run() sets up the transfer, blocks in
 * curl_easy_perform and then works out the outcome. During that call the static callbacks write
 * the file, keep the status line and queue progress, and leave m_tooLarge or m_writeFailed behind
 * for run() to read. Those members need no lock, since libcurl calls back on the thread that runs
 * the transfer.
 */
#include "platform/net/HttpDownload.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/net/CurlSetup.h"

namespace platform {

HttpDownload::HttpDownload(std::string url, std::string path, Options options,
                           std::function<void(float)> progress, std::function<void(const Result&)> finished)
    : m_url(std::move(url)),
      m_path(std::move(path)),
      m_options(options),
      m_progress(std::move(progress)),
      m_finished(std::move(finished)) {}

void HttpDownload::start(std::string url, std::string path, Options options,
                         std::function<void(float)> progress, std::function<void(const Result&)> finished) {
    // The constructor is private, so make_shared cannot reach it. The thread's closure shares
    // ownership, which keeps the object that libcurl holds as a raw pointer alive through run().
    std::shared_ptr<HttpDownload> download(
        new HttpDownload(std::move(url), std::move(path), options, std::move(progress), std::move(finished)));
    // Until the finished function has run, virtual time may not jump past the transfer.
    auto hold = std::make_shared<RunLoop::IoHold>();
    auto thread = Thread::make([download, hold]() mutable {
        Result result = download->run();
        if (download->m_finished) download->m_finished(result);
        hold.reset();
    });
    thread->setName("HttpDownload");
    thread->start();
}

// Returning anything but length makes libcurl abort with a general write error, so each refusal
// first sets the flag that tells run() the real cause.
std::size_t HttpDownload::receiveBody(char* bytes, std::size_t size, std::size_t count, void* context) {
    auto& download = *static_cast<HttpDownload*>(context);
    std::size_t length = size * count;
    // Tested before writing, so the file never passes the cap: with maxBytes 100 and 90 written, a
    // piece of 10 is stored and one of 11 is refused whole.
    if (download.m_options.maxBytes > 0 &&
        download.m_written + std::int64_t(length) > download.m_options.maxBytes) {
        download.m_tooLarge = true;
        return 0;
    }
    download.m_written += std::int64_t(length);
    if (std::fwrite(bytes, 1, length, download.m_file) != length) {
        download.m_writeFailed = true;
        return 0;
    }
    return length;
}

// Keeps the status line of the last reply seen (a "100 Continue" comes before the real one).
std::size_t HttpDownload::receiveHeader(char* bytes, std::size_t size, std::size_t count, void* context) {
    auto& download = *static_cast<HttpDownload*>(context);
    std::string line(bytes, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        line.erase(line.find_last_not_of(" \t\r\n") + 1);
        download.m_statusLine = line;
    }
    return size * count;
}

int HttpDownload::reportProgress(void* context, std::int64_t total, std::int64_t now, std::int64_t,
                                 std::int64_t) {
    auto& download = *static_cast<HttpDownload*>(context);
    if (download.m_progress && total > 0) {
        int percent = static_cast<int>(std::clamp<std::int64_t>(now * 100 / total, 0, 100));
        // Queues a block only when the whole percent changes: of 2000 bytes, 500 and 519 both give
        // 25, and 520 gives 26. The start value of -1 lets 0 be reported too.
        if (percent != download.m_reportedPercent) {
            download.m_reportedPercent = percent;
            // Copies the function instead of using the object, which may be gone by the time the
            // main queue runs the block.
            DispatchQueue::main().async(
                [progress = download.m_progress, percent] { progress(percent / 100.0f); });
        }
    }
    return 0;
}

HttpDownload::Result HttpDownload::run() {
    auto failed = [](const HttpResponse& response) {
        Result result;
        result.error = response.error;
        result.errorDescription = response.errorDescription;
        return result;
    };
    curl::Transfer transfer = curl::makeTransfer(m_url, {});
    if (!transfer.handle)
        return failed(curl::failure(HttpResponse::Error::Failed, "The request could not be made."));
    // Opening empties an existing file before anything is received, and nothing here removes a
    // partial file after a failure.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(m_path.c_str(), "wb"), std::fclose);
    if (!file) return failed(curl::failure(HttpResponse::Error::Failed, "The file could not be written."));
    m_file = file.get();

    CURL* handle = transfer.handle.get();
    // Zero would select libcurl's default time-out, so the floor of 0.001 seconds keeps the value
    // at 1 ms or more.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::clamp(m_options.connectTimeout, 0.001, 3600.0) * 1000));
    // libcurl counts a stall in whole seconds.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Zero would switch the stall check off, hence the floor of one second. Fractions are dropped:
    // 2.9 becomes 2.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::clamp(m_options.stallTimeout, 1.0, 3600.0)));
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // An announced length past the cap is refused before the body comes.
    if (m_options.maxBytes > 0)
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_options.maxBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    // libcurl calls reportProgress only once this is cleared.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    CURLcode code = curl_easy_perform(handle);
    // Closing flushes what stdio still buffers, so a full disk may show up only here. release()
    // keeps the unique_ptr from closing the file a second time.
    bool closed = std::fclose(file.release()) == 0;
    m_file = nullptr;
    Result result;
    // A cap hit in receiveBody also arrives as a write error in code, so m_tooLarge has to be
    // asked first.
    if (m_tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result = failed(curl::failure(HttpResponse::Error::Failed, "The file is larger than allowed."));
    } else if (code != CURLE_OK || m_writeFailed || !closed) {
        result = m_writeFailed || !closed
                     ? failed(curl::failure(HttpResponse::Error::Failed, "The file could not be written."))
                     : failed(curl::failureFor(code, false));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    result.statusLine = m_statusLine;
    // Both counts are bytes on the wire, so they can be compared even for a compressed reply,
    // unlike m_written. announced is negative when the reply gave no length, and the check is then
    // skipped; 1000 announced and 600 received is a failure.
    curl_off_t announced = -1, received = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    result.bytesReceived = received;
    if (!result.failed() && announced >= 0 && received != announced) {
        HttpResponse cut =
            curl::failure(HttpResponse::Error::Failed, "The transfer ended before the whole file arrived.");
        result.error = cut.error;
        result.errorDescription = cut.errorDescription;
    }
    return result;
}

}  // namespace platform
