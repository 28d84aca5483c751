/*
 * Runs a small HTTP server on a loopback port from its own thread, so that client code can be
 * tested against real sockets. For each connection the thread reads one request, records it, picks
 * a reply from the test's handler or the built-in script, and writes it with the framing then in
 * force. The test's thread and the server thread share the settings, the image queue and the
 * request log under m_mutex, while the stop, serving and connection counters are atomics. A byte
 * in the wake pipe ends the waits for the network when the fake is destroyed. The static builders
 * make the SOAP and DIME bytes that the script sends and that a handler can reuse.
 */
#include "FakeScanner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace folivan::testing {
namespace {

// Content goes in unescaped, which is what lets calls nest. Plain text that holds "&" or "<" has
// to be escaped by the caller.
std::string tag(const std::string& name, const std::string& content) {
    return "<" + name + ">" + content + "</" + name + ">";
}

std::string size(const char* name, unsigned width, unsigned height) {
    return tag(name, tag("Width", std::to_string(width)) + tag("Height", std::to_string(height)));
}

// The same elements with a line break and two spaces a level before every tag that follows a tag, so
// that white space stands before each end tag of an element with children.
std::string indent(const std::string& xml) {
    // For example, <a><b>x</b></a> becomes <a>, then <b>x</b> on a line indented by two spaces,
    // then </a> at the margin. The end tag of b gets no break because text stands before it.
    std::string out;
    int depth = 0;
    for (size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] == '<') {
            const bool closing = i + 1 < xml.size() && xml[i + 1] == '/';
            // An end tag lowers the depth before its line break is written, so it lines up with
            // its start tag. A start tag raises it afterwards, so that only its children move in.
            if (closing) --depth;
            if (i > 0 && xml[i - 1] == '>') out += "\n" + std::string(2 * std::max(depth, 0), ' ');
            if (!closing) ++depth;
        }
        out += xml[i];
    }
    return out;
}

// Takes the first match. A missing opening, a missing close and an empty content all give an empty
// string, so callers can't tell these apart.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
    size_t start = text.find(open);
    if (start == std::string::npos) return {};
    start += open.size();
    size_t end = text.find(close, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

FakeScanner::FakeScanner() {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    // The port stays zero, which makes the kernel choose a free one. Fakes that run side by side
    // therefore don't collide, and getsockname below learns the port that was chosen.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 16) != 0) {
        std::perror("FakeScanner");
        std::abort();
    }
    socklen_t length = sizeof address;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    if (pipe2(m_wakePipe, O_CLOEXEC) != 0) std::abort();
    // The thread starts last because serve() uses the listening socket and the wake pipe at once.
    // A client may connect as soon as the constructor returns: the socket already listens, so the
    // connection queues until the thread takes it.
    m_thread = std::thread([this] { serve(); });
}

FakeScanner::~FakeScanner() {
    m_stopping = true;
    char byte = 0;
    // The byte is never read back, so the pipe stays readable and each later wait on it also ends
    // at once, however deep in a connection the thread is.
    [[maybe_unused]] ssize_t written = write(m_wakePipe[1], &byte, 1);
    // The descriptors are closed only after the join. Closed earlier, their numbers could be
    // reused while the thread still polls them.
    m_thread.join();
    close(m_listenFd);
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
}

void FakeScanner::setFraming(const FakeFraming& framing) {
    std::lock_guard guard(m_mutex);
    m_framing = framing;
}

void FakeScanner::setElements(const FakeScannerElements& elements) {
    std::lock_guard guard(m_mutex);
    m_elements = elements;
}

void FakeScanner::setJobId(int jobId) {
    std::lock_guard guard(m_mutex);
    m_jobId = jobId;
}

// Starts again from the first message, so a test can load a second job after the first one has
// been fetched.
void FakeScanner::setImages(std::vector<std::vector<std::uint8_t>> messages) {
    std::lock_guard guard(m_mutex);
    m_images = std::move(messages);
    m_nextImage = 0;
}

// The handler runs on the server thread with m_mutex held. It must not call the setters,
// requests() or kinds() of the same fake, which would wait for that lock forever. An empty
// function brings the scripted answers back.
void FakeScanner::setHandler(std::function<FakeReply(const FakeRequest&)> handler) {
    std::lock_guard guard(m_mutex);
    m_handler = std::move(handler);
}

std::vector<FakeRequest> FakeScanner::requests() const {
    std::lock_guard guard(m_mutex);
    return m_requests;
}

std::vector<std::string> FakeScanner::kinds() const {
    std::vector<std::string> kinds;
    for (const auto& request : requests()) kinds.push_back(request.kind);
    return kinds;
}

// Waits for bytes (or the end) on fd; false when the fake is stopping.
bool FakeScanner::waitReadable(int fd) {
    // The wake pipe is looked at first, so stopping wins over pending data. Any event on fd counts
    // as readable, including a hang-up or an error, and the recv that follows then reports which
    // it was. A failed poll, such as one interrupted by a signal, is retried.
    pollfd fds[] = { { fd, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
    while (!m_stopping) {
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return false;
        if (fds[0].revents) return true;
    }
    return false;
}

void FakeScanner::serve() {
    while (waitReadable(m_listenFd)) {
        // Serving from before the accept: the queue shows the connection until it is taken.
        m_serving = true;
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            ++m_connections;
            serveConnection(fd);
            close(fd);
        }
        m_serving = false;
    }
}

// The flag is read again after the poll because the thread may take the connection in between. The
// queue then looks empty, but m_serving was set before the accept and gives it away. A failed poll
// counts as not idle.
bool FakeScanner::isIdle() const {
    if (m_serving) return false;
    pollfd waiting{ m_listenFd, POLLIN, 0 };
    return poll(&waiting, 1, 0) == 0 && !m_serving;
}

void FakeScanner::serveConnection(int fd) {
    FakeRequest request;
    // Stays npos until the blank line after the header has arrived, and is then the full size of
    // the request in bytes. With the blank line at offset 120 and a Content-Length of 300, it is
    // 120 + 4 + 300 = 424.
    size_t wanted = std::string::npos;
    while (wanted == std::string::npos || request.raw.size() < wanted) {
        if (!waitReadable(fd)) return;
        char buffer[4096];
        ssize_t received = recv(fd, buffer, sizeof buffer, 0);
        // The client may open a connection and close it with nothing said, or stop half-way.
        if (received <= 0) break;
        request.raw.append(buffer, static_cast<size_t>(received));
        size_t end = request.raw.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos) {
            request.headers = request.raw.substr(0, end);
            // The line end is put back so that a Content-Length in the last header line is found
            // too. The name is matched in exactly this spelling. Without it the length is zero and
            // the request ends with its header.
            std::string length = between(request.headers + "\r\n", "Content-Length: ", "\r\n");
            wanted = end + 4 + static_cast<size_t>(std::atol(length.c_str()));
        }
    }
    if (request.raw.empty()) return;
    std::string body =
        request.headers.empty() ? std::string() : request.raw.substr(request.headers.size() + 4);
    // With <SOAP-ENV:Body><wscn:X a="b"> this yields <wscn:X a="b", and the cut at the first space
    // leaves wscn:X. Without a space or slash the rest of the text is taken. The child has to
    // follow the Body tag directly, with no white space between.
    std::string afterBody = between(body, "<SOAP-ENV:Body>", ">");
    request.kind =
        afterBody.empty() ? std::string() : afterBody.substr(1, afterBody.find_first_of(" />") - 1);
    std::string jobId = between(body, "<JobId>", "</JobId>");
    if (!jobId.empty()) request.jobId = std::atoi(jobId.c_str());
    request.ticket = between(body, "<ScanTicket>", "</ScanTicket>");

    FakeReply reply;
    FakeFraming framing;
    {
        // The request is logged before its reply is written, so a test that has received the reply
        // also finds the request in requests(). Framing and reply are copied under the same lock,
        // so a setter called during the write affects later connections and not this one.
        std::lock_guard guard(m_mutex);
        m_requests.push_back(request);
        framing = m_framing;
        reply = m_handler ? m_handler(request) : scripted(request);
    }
    if (reply.hangUp) return;
    if (reply.silent) framing.silence = true;
    // A request that ended early is logged but gets no answer: its size is below wanted, which is
    // still npos if the header never ended.
    if (!framing.silence && request.raw.size() >= wanted) writeReply(fd, reply, framing);
    // What the client still sends is read and dropped. Meanwhile no other connection is accepted,
    // since serve() handles them one after another.
    if (framing.silence || !framing.fin) {
        // Holds the connection until the client lets go of it.
        while (waitReadable(fd)) {
            char buffer[4096];
            if (recv(fd, buffer, sizeof buffer, 0) <= 0) break;
        }
    }
}

// Runs with m_mutex held by serveConnection, which is why it reads the settings and advances
// m_nextImage without locking.
FakeReply FakeScanner::scripted(const FakeRequest& request) {
    if (request.kind == "wscn:GetScannerElements") return soap(elementsBody(m_elements));
    if (request.kind == "wscn:CreateScanJobRequest") return soap(createJobBody(m_jobId));
    if (request.kind == "wscn:CancelJobRequest") return soap(cancelBody(request.jobId));
    if (request.kind == "wscn:RetrieveImageRequest") {
        // With two images loaded, the first two retrieves get them in order and the third falls
        // through to the fault, which is how a client learns that the job has no more pages.
        if (m_nextImage < m_images.size()) return { 200, "application/dime", m_images[m_nextImage++] };
        return soap(faultBody("wscn:ClientErrorNoImagesAvailable", "No images."), 400);
    }
    return soap(faultBody("wscn:ServerErrorTemporaryError", "Unknown request."), 500);
}

// No Content-Length is sent. The client finds the end of the body by the zero chunk when chunked,
// and otherwise by the closing of the connection, so an unchunked reply with fin off never shows
// its end.
void FakeScanner::writeReply(int fd, const FakeReply& reply, const FakeFraming& framing) {
    std::string header = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) +
                         "\r\n" + "Content-Type: " + reply.contentType + "\r\n";
    if (framing.chunked) header += "Transfer-Encoding: chunked\r\n";
    if (framing.connectionClose) header += "Connection: close\r\n";
    header += "\r\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    if (framing.chunked) {
        size_t at = 0;
        for (size_t i = 0; at < reply.body.size(); ++i) {
            // A body of 5000 bytes with the sizes { 2048 } goes out as 2048, 2048 and 904 bytes,
            // announced in hexadecimal as 800, 800 and 388. The list needs at least one entry for
            // the modulo, and sizes above zero, since a zero chunk means the end of the body.
            size_t size = std::min(framing.chunkSizes[i % framing.chunkSizes.size()], reply.body.size() - at);
            char line[32];
            std::snprintf(line, sizeof line, "%zx\r\n", size);
            bytes.insert(bytes.end(), line, line + std::strlen(line));
            bytes.insert(bytes.end(), reply.body.begin() + at, reply.body.begin() + at + size);
            bytes.push_back('\r');
            bytes.push_back('\n');
            at += size;
        }
        const char* last = "0\r\n\r\n";
        bytes.insert(bytes.end(), last, last + 5);
    } else {
        bytes.insert(bytes.end(), reply.body.begin(), reply.body.end());
    }
    // Trickling replaces the split and delay settings, but chunking still applies because it is
    // already part of the bytes.
    if (reply.trickleSeconds > 0) return trickle(fd, bytes, reply.trickleSeconds);
    // Offsets at which a write ends, in rising order. A header of 100 bytes, a body of 250,
    // headerSplit 40 and writeSplit 100 give 40, 100, 200, 300 and 350. With writeSplit zero,
    // header and body leave together.
    std::vector<size_t> cuts;
    if (framing.headerSplit && framing.headerSplit < header.size()) cuts.push_back(framing.headerSplit);
    if (framing.writeSplit)
        for (size_t at = header.size(); at < bytes.size(); at += framing.writeSplit) cuts.push_back(at);
    cuts.push_back(bytes.size());
    size_t from = 0;
    for (size_t cut : cuts) {
        if (cut <= from) continue;
        if (from > 0 && framing.delayMilliseconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(framing.delayMilliseconds));
        while (from < cut) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it
            // SIGPIPE would by default end the whole test process. A send may also take fewer
            // bytes than asked, hence the loop.
            ssize_t sent = send(fd, bytes.data() + from, cut - from, MSG_NOSIGNAL);
            // The client may close mid-reply (a cancel, an oversize body): that ends this reply.
            if (sent <= 0) return;
            from += static_cast<size_t>(sent);
        }
    }
}

void FakeScanner::trickle(int fd, const std::vector<std::uint8_t>& bytes, double seconds) {
    // Virtual time moves from one timer of the main loop to the next: a timer at every step stops it
    // there, tells this thread that the step has come, and holds the loop in real time until its byte is
    // out, as a peer's answer is waited for.
    struct Steps {
        std::mutex mutex;
        // Counts the timer's ticks. The byte at index sent may go once due exceeds it, so the
        // first byte waits for one full step.
        size_t due{ 0 };
        std::optional<platform::RunLoop::IoHold> hold;
    };
    const bool virtualTime = platform::Clock::isVirtual();
    // Shared with the timer's callback, which runs on the main loop and so may still hold the
    // state when this function has returned.
    auto steps = std::make_shared<Steps>();
    std::shared_ptr<platform::Timer> ticker;
    if (virtualTime) {
        ticker = platform::RunLoop::main().schedule(seconds, true, [steps] {
            std::lock_guard guard(steps->mutex);
            ++steps->due;
            steps->hold.emplace();
        });
    }
    double next = platform::Clock::now() + seconds;
    for (size_t sent = 0; sent < bytes.size();) {
        bool due = platform::Clock::now() >= next;
        if (virtualTime) {
            std::lock_guard guard(steps->mutex);
            due = steps->due > sent;
        }
        if (due) {
            if (send(fd, bytes.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
            ++sent;
            // Steps on from the planned time and not from the present one, so that a late byte
            // doesn't push back all later ones.
            next += seconds;
            std::lock_guard guard(steps->mutex);
            // The loop is let go only when each tick so far has its byte out.
            if (steps->due == sent) steps->hold.reset();
            continue;
        }
        // In virtual time the tick comes from another thread and wakes no descriptor, so the
        // counter is checked again after a short real wait. In real time the wait is rounded up
        // below: 0.3 ms becomes 1 ms, where rounding down would make the loop spin.
        const double wait = virtualTime ? 0.005 : std::min(next - platform::Clock::now(), 0.1);
        pollfd fds[] = { { fd, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
        if (poll(fds, 2, static_cast<int>(std::ceil(wait * 1000))) < 0) continue;
        if (fds[1].revents) break;
        if (!fds[0].revents) continue;
        char buffer[256];
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // The client let go.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    // The timer goes before the hold. The other way round, a tick in between could take the hold
    // again with nobody left to release it.
    if (ticker) ticker->invalidate();
    std::lock_guard guard(steps->mutex);
    steps->hold.reset();
}

std::string FakeScanner::envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:wscn=\"http://schemas.microsoft.com/windows/2006/08/wdp/scan\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string FakeScanner::elementsBody(const FakeScannerElements& e) {
    std::string formats, colors;
    for (const auto& format : e.formats) formats += tag("item", format);
    for (const auto& color : e.colors) colors += tag("item", color);
    std::string settings = tag("FormatSupported", formats) + tag("ColorSupported", colors) +
                           tag("QualityFactorSupported", e.qualityFactor) +
                           tag("DocumentSizeAutoDetectSupported", "true") + tag("FeederCapacity", "50") +
                           tag("DuplexRotation", "0") + tag("Rotation", "0");
    // The platen is left out entirely when there is none, whereas the ADF element is present in
    // both cases and says "false" in ADFSupported.
    std::string platen = tag("FlatbedSupported", "true") +
                         size("PlatenMinimumSize", e.platen.minWidth, e.platen.minHeight) +
                         size("PlatenMaximumSize", e.platen.maxWidth, e.platen.maxHeight) +
                         size("PlatenOpticalResolution", e.platen.opticalDpi, e.platen.opticalDpi);
    std::string adf = tag("ADFSupported", e.hasFeeder ? "true" : "false") + tag("ADFSupportDuplex", "false") +
                      size("ADFMinimumSize", e.feeder.minWidth, e.feeder.minHeight) +
                      size("ADFMaximumSize", e.feeder.maxWidth, e.feeder.maxHeight) +
                      size("ADFOpticalResolution", e.feeder.opticalDpi, e.feeder.opticalDpi);
    const std::string body =
        tag("wscn:ScanElements",
            tag("ScannerConfiguration", tag("DeviceSettings", settings) +
                                            (e.hasPlaten ? tag("Platen", platen) : "") + tag("ADF", adf)) +
                tag("ScannerStatus", tag("ScannerState", e.state)) +
                tag("ScanToStatus", tag("PaperInADF", e.paperInFeeder) + tag("ScanToAvailable", "true")) +
                tag("ScannerInfo", tag("ModelNumber", e.model)));
    // Only the body is indented. The envelope that soap() puts around it stays on one line.
    return e.indented ? indent(body) : body;
}

// The image figures are fixed and independent of the images loaded. They agree with each other at
// three bytes a pixel: 2550 * 3 = 7650 bytes a line.
std::string FakeScanner::createJobBody(int jobId) {
    return tag("wscn:CreateScanJobResponseType",
               tag("JobId", std::to_string(jobId)) + tag("JobToken", "token") +
                   tag("ImageInformation", tag("MediaFrontImageInfo", tag("PixelsPerLine", "2550") +
                                                                          tag("NumberOfLines", "3300") +
                                                                          tag("BytesPerLine", "7650"))) +
                   tag("DocumentFinalParameters", tag("Format", "jfif") + tag("InputSource", "Platen")));
}

std::string FakeScanner::cancelBody(int jobId) {
    return tag("wscn:CancelRequestResponseType", tag("JobId", std::to_string(jobId)));
}

// The outer code is the same for each fault, so a client has to tell them apart by the subcode.
std::string FakeScanner::faultBody(const std::string& subcode, const std::string& reason) {
    return tag("SOAP-ENV:Fault",
               tag("SOAP-ENV:Code", tag("SOAP-ENV:Value", "SOAP-ENV:Sender") +
                                        tag("SOAP-ENV:Subcode", tag("SOAP-ENV:Value", subcode))) +
                   tag("SOAP-ENV:Reason", tag("SOAP-ENV:Text", reason)));
}

FakeReply FakeScanner::soap(const std::string& body, int status) {
    std::string text = envelope(body);
    return { status, "application/soap+xml; charset=utf-8",
             std::vector<std::uint8_t>(text.begin(), text.end()) };
}

std::vector<std::uint8_t> FakeScanner::dimeRecord(std::uint8_t byte0, std::uint8_t byte1,
                                                  const std::string& id, const std::string& type,
                                                  const std::vector<std::uint8_t>& data) {
    // Twelve header bytes, with lengths in big-endian order and an options length of zero. Lengths
    // leave out the padding. Type "image/jpeg" with no id and 5 data bytes gives type length 10
    // and data length 5, and the record grows from 12 to 24 and then to 32 bytes. Id and type must
    // stay below 65536 bytes to fit their fields.
    std::vector<std::uint8_t> record{ byte0,
                                      byte1,
                                      0,
                                      0,
                                      static_cast<std::uint8_t>(id.size() >> 8),
                                      static_cast<std::uint8_t>(id.size()),
                                      static_cast<std::uint8_t>(type.size() >> 8),
                                      static_cast<std::uint8_t>(type.size()),
                                      static_cast<std::uint8_t>(data.size() >> 24),
                                      static_cast<std::uint8_t>(data.size() >> 16),
                                      static_cast<std::uint8_t>(data.size() >> 8),
                                      static_cast<std::uint8_t>(data.size()) };
    // Padding is measured from the start of the record, which works because the header is itself a
    // multiple of four.
    auto pad = [&record] {
        while (record.size() % 4) record.push_back(0);
    };
    record.insert(record.end(), id.begin(), id.end());
    pad();
    record.insert(record.end(), type.begin(), type.end());
    pad();
    record.insert(record.end(), data.begin(), data.end());
    pad();
    return record;
}

std::vector<std::uint8_t> FakeScanner::dimeImage(const std::vector<std::uint8_t>& data) {
    // Version 1, message begin and end; TYPE_T 1 (a media type).
    return dimeRecord(0x0E, 0x10, "", "image/jpeg", data);
}

}  // namespace folivan::testing
