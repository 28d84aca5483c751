/*
 * Carries queued requests to the scanner, one per connection, and collects each reply until the
 * stream ends. send() queues a request and writeNext() writes it once the stream has space;
 * readReply() then feeds the bytes through takeBytes() and parseHeader(), and endOfStream() passes
 * the finished body to the master. The reply state lives in the current Connection, and replacing
 * that object drops it whole. Stream events and timers carry the address of their connection and
 * are ignored when it is no longer the current one. A failure ends in fail(), which also empties
 * the queue.
 */
#include "scanner/HPScanNET.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/SocketStream.h"
#include "scanner/HTTPChunkDecoder.h"

namespace folivan {

using platform::SocketStream;

namespace {

constexpr const char* defaultSchemaNamespace = "http://schemas.microsoft.com/windows/2006/08/wdp/scan";

std::string schemaNamespace() {
    std::string configured = platform::Configuration::string("scanner_schema_namespace");
    return configured.empty() ? defaultSchemaNamespace : configured;
}

std::string envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:wscn=\"" +
           schemaNamespace() + "\"><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Content goes in as it stands, which lets calls nest: element("JobId", 7) gives <JobId>7</JobId>,
// and that text can be the content of the next element.
std::string element(const char* name, const std::string& content) {
    return std::string("<") + name + ">" + content + "</" + name + ">";
}

std::string element(const char* name, int value) { return element(name, std::to_string(value)); }

// Ticket texts are constant strings; a ticket with one left empty sends an empty element.
std::string element(const char* name, const char* text) {
    // Building a std::string from a null pointer is undefined, so null is turned into empty text
    // first.
    return element(name, std::string(text ? text : ""));
}

// The position may equal the text's length but not pass it, or compare() throws. parseHeader()
// keeps to this by starting at 0 or just behind a line break it has found.
bool startsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// Everything that belongs to one connection, so a replaced connection takes its half-read reply along.
struct HPScanNET::Connection {
    std::shared_ptr<SocketStream> stream;
    bool opened{ false };
    // Set when the request is written and not cleared again: a connection that has carried a
    // request takes no second one.
    bool wrote{ false };
    bool headerDone{ false };
    // Grows until the blank line is found, then is cut to the header without it.
    std::string headerBytes;
    HPScanHTTP http{};
    std::optional<HTTPChunkDecoder> decoder;
    std::vector<std::uint8_t> inPackets;
    // Starts at the SOAP limit; parseHeader() chooses again once the content type is known.
    size_t bodyLimit{ maxSoapBody };
    ReplyBound bound;
    double requestTime{ 0 };
    double lastBytes{ 0 };
    // Bytes of the reply so far, and where the streamed reply's current window of progress began.
    size_t received{ 0 };
    // Empty until the first bytes of a streamed reply arrive, so waiting for the reply to begin is
    // bounded by silence alone.
    std::optional<double> windowStart;
    size_t windowBytes{ 0 };
    std::shared_ptr<platform::Timer> deadline;
    std::optional<platform::RunLoop::IoHold> hold;

    // The timer's callback holds the address of this object, so it has to be invalidated before
    // the object goes.
    ~Connection() {
        if (deadline) deadline->invalidate();
        if (stream) stream->close();
    }

    // The times at which the bounds run out. Each is judged against the same sum its timer is due at:
    // measured back from now, a length can come out an ulp short where the sum rounded down, and the
    // zero delay re-armed then would fire for ever while virtual time stands still.
    double silenceEnd() const { return lastBytes + bound.silenceSeconds; }
    // HUGE_VAL stands for a bound that does not apply, and nextEnd() then passes over it. With
    // both default bounds of 30 seconds, a request at 100 and its last bytes at 112, silence ends
    // at 142 and the whole at 130, so 130 is next.
    double wholeEnd() const { return bound.wholeSeconds > 0 ? requestTime + bound.wholeSeconds : HUGE_VAL; }
    double windowEnd() const { return windowStart ? *windowStart + progressSeconds : HUGE_VAL; }
    double nextEnd() const { return std::min({ silenceEnd(), wholeEnd(), windowEnd() }); }

    // Whether a bound has run out by now; a window of progress that brought enough opens the next.
    bool overdue(double now) {
        if (now >= silenceEnd() || now >= wholeEnd()) return true;
        if (now < windowEnd()) return false;
        // For example, a first window opens at 10 with windowBytes 0. At 40 the reply has 5000
        // bytes, more than the 4096 needed, so the next window starts there with windowBytes 5000.
        // By 70 the reply must have reached 9096 bytes.
        if (received - windowBytes < progressBytes) return true;
        windowStart = now;
        windowBytes = received;
        return false;
    }
};

HPScanNET::HPScanNET() = default;

HPScanNET::~HPScanNET() = default;

void HPScanNET::connect(const std::string& host, int port) {
    m_host = host;
    m_port = port;
    openConnection();
}

void HPScanNET::openConnection() {
    // The new stream has not reported space yet, so a send() before that must queue and not write.
    m_canSendImmediatly = false;
    auto connection = std::make_unique<Connection>();
    Connection* raw = connection.get();
    connection->stream = SocketStream::make(m_host, m_port, [this, raw](SocketStream::Event event) {
        streamEvent(raw, static_cast<int>(event));
    });
    // The connection replaced here is closed with its reply state: nothing of it reaches the next reply.
    m_connection = std::move(connection);
    // Opened after the move, because streamEvent() drops events of a connection that is not yet
    // the current one.
    m_connection->stream->open();
}

bool HPScanNET::reconnect() {
    // Without an established connection there is nothing to replace; this counts as success and
    // opens nothing.
    if (!m_connected) return true;
    if (!m_packetList.empty()) return false;
    openConnection();
    return true;
}

void HPScanNET::forceReconnect() {
    if (m_connected) openConnection();
}

void HPScanNET::disconnect() {
    m_wantDisconnect = true;
    // An empty queue disconnects at once, even when a reply is still outstanding. Otherwise
    // writeNext() does it when it finds the queue empty after the last request.
    if (m_packetList.empty()) doDisconnect();
}

// All state is reset before the listener is told, so a connect() made from that call is not undone
// here.
void HPScanNET::doDisconnect() {
    m_connection.reset();
    m_port = 0;
    m_host.clear();
    m_connected = false;
    m_wantDisconnect = false;
    m_canSendImmediatly = false;
    m_packetList.clear();
    if (delegate()) delegate()->hpScanConnected(engine(), false);
}

void HPScanNET::fail() {
    // The master hears of the failure while host, port and queue are still in place;
    // doDisconnect() then clears them.
    if (master()) master()->exchangeFailed();
    doDisconnect();
}

void HPScanNET::send(std::vector<std::uint8_t> request) { send(std::move(request), ReplyBound{}); }

void HPScanNET::send(std::vector<std::uint8_t> request, ReplyBound bound) {
    // A connection the scanner closed while idle is replaced when there is something to say.
    if (!m_connection && m_connected) openConnection();
    m_packetList.push_back({ std::move(request), bound });
    // The flag remembers that space was reported while nothing was queued. It is true only while a
    // connection exists, which writeNext() relies on when it dereferences m_connection.
    if (m_canSendImmediatly) writeNext();
}

void HPScanNET::streamEvent(Connection* connection, int event) {
    if (m_connection.get() != connection) return;
    switch (static_cast<SocketStream::Event>(event)) {
        case SocketStream::Event::Open:
            connection->opened = true;
            // Each reply is followed by a new connection, but the listener hears only of the first
            // one to open; m_connected stays true across the replacements.
            if (!m_connected) {
                m_connected = true;
                if (delegate()) delegate()->hpScanConnected(engine(), true);
            }
            break;
        case SocketStream::Event::Space:
            writeNext();
            break;
        case SocketStream::Event::Bytes:
            readReply();
            break;
        case SocketStream::Event::End:
            endOfStream();
            break;
        case SocketStream::Event::Error:
            // A connection that never opened, or that carries a request, has lost something the
            // master waits for, so the error counts as a failed exchange.
            if (!connection->opened || connection->wrote) {
                fail();
            } else {
                // An idle connection dropped by the scanner: the next request opens a fresh one.
                m_connection.reset();
                m_canSendImmediatly = false;
                if (!m_packetList.empty()) openConnection();
            }
            break;
    }
}

void HPScanNET::writeNext() {
    Connection& connection = *m_connection;
    // Cleared on entry and set again only when the connection is open, unused and has nothing to
    // write.
    m_canSendImmediatly = false;
    if (connection.wrote) {
        // Everything written has gone out; one request per connection, so the rest waits for the reply.
        if (m_wantDisconnect && m_packetList.empty()) doDisconnect();
        return;
    }
    if (m_packetList.empty()) {
        if (m_wantDisconnect)
            doDisconnect();
        else
            m_canSendImmediatly = connection.opened;
        return;
    }
    // Taken off the queue before the write, so queuedRequests() counts what is still waiting and a
    // later connection does not send this request again.
    Packet packet = std::move(m_packetList.front());
    m_packetList.pop_front();
    connection.wrote = true;
    connection.bound = packet.bound;
    connection.hold.emplace();
    connection.stream->write(packet.bytes.data(), packet.bytes.size());
    // Both times start together, so the silence bound also covers the wait for the first byte.
    connection.requestTime = connection.lastBytes = platform::Clock::now();
    armDeadline();
}

// Arriving bytes do not move the timer; it fires at the time set earlier, and overdue() decides
// whether that time still holds. Take a streamed reply with 30 seconds of silence allowed, whose
// first bytes came at 5: the timer is due at 35. If enough bytes came, the last at 20, a new
// window runs to 65 and silence ends at 50, so the timer is armed for another 15 seconds.
void HPScanNET::armDeadline() {
    Connection* raw = m_connection.get();
    if (raw->deadline) raw->deadline->invalidate();
    raw->deadline =
        platform::RunLoop::current().schedule(raw->nextEnd() - platform::Clock::now(), false, [this, raw] {
            if (m_connection.get() != raw) return;
            if (raw->overdue(platform::Clock::now()))
                fail();
            else
                armDeadline();
        });
}

void HPScanNET::readReply() {
    Connection* connection = m_connection.get();
    std::uint8_t buffer[16 * 1024];
    // A fast peer's large reply is taken a megabyte a turn: the loop's other work (input) comes between,
    // and the rest is still there at the next turn.
    for (int reads = 0; reads < 64; ++reads) {
        size_t received = connection->stream->read(buffer, sizeof buffer);
        if (received == 0) return;
        connection->lastBytes = platform::Clock::now();
        // Bytes before a request on this connection answer nothing of ours.
        if (!connection->wrote) continue;
        // The timer is armed anew because the window may end before the bound it was set for. With
        // 60 seconds of silence allowed, a request at 0 and its first bytes at 2, it was due at 60
        // but the window ends at 32.
        if (connection->received == 0 && connection->bound.wholeSeconds <= 0) {
            // A streamed reply has begun: from now on it must keep coming.
            connection->windowStart = connection->lastBytes;
            armDeadline();
        }
        // Added after the window has opened, so the first read counts towards its progress. When
        // takeBytes() refuses the bytes, fail() destroys the connection, and the loop must not go
        // on.
        connection->received += received;
        if (!takeBytes(buffer, received)) return fail();
    }
}

// Returns false when the reply breaks a limit or its framing, which makes readReply() fail the
// exchange. Header bytes are gathered across reads; all later bytes go to the chunk decoder or
// straight into the body.
bool HPScanNET::takeBytes(const std::uint8_t* bytes, size_t length) {
    Connection& connection = *m_connection;
    if (!connection.headerDone) {
        // The blank line may be split between two reads, so the search goes back three bytes. If
        // 100 bytes are held and end in "\r\n\r", it starts at 97 and finds the match when "\n"
        // arrives.
        size_t searchFrom = connection.headerBytes.size() > 3 ? connection.headerBytes.size() - 3 : 0;
        // Room for one byte more than allowed: a header that fills it is known to be too long,
        // while the buffer stays bounded.
        size_t room = maxHeaderBytes + 1 - connection.headerBytes.size();
        connection.headerBytes.append(reinterpret_cast<const char*>(bytes), std::min(length, room));
        size_t end = connection.headerBytes.find("\r\n\r\n", searchFrom);
        if (end == std::string::npos || end + 4 > maxHeaderBytes)
            return connection.headerBytes.size() <= maxHeaderBytes;
        // What followed the blank line in this read is the start of the body.
        size_t consumed = end + 4 - (connection.headerBytes.size() - std::min(length, room));
        connection.headerBytes.resize(end);
        if (!parseHeader()) return false;
        // Set before the nested call, which therefore takes the body path and goes no deeper.
        connection.headerDone = true;
        return takeBytes(bytes + consumed, length - consumed);
    }
    if (length == 0) return true;
    if (connection.http.chunked) {
        // parseHeader() creates the decoder whenever it sets chunked, so it exists here. It was
        // given the body limit and appends the decoded bytes to inPackets.
        bool fed = connection.decoder->feed(bytes, length, connection.inPackets);
        connection.http.chunkSize = static_cast<std::uint32_t>(connection.decoder->chunkSize());
        connection.http.chunkRead = static_cast<std::uint32_t>(connection.decoder->chunkRead());
        return fed;
    }
    // The body never exceeds its limit, so the subtraction cannot wrap, whereas adding the lengths
    // first could.
    if (length > connection.bodyLimit - connection.inPackets.size()) return false;
    connection.inPackets.insert(connection.inPackets.end(), bytes, bytes + length);
    return true;
}

bool HPScanNET::parseHeader() {
    Connection& connection = *m_connection;
    const std::string& header = connection.headerBytes;
    HPScanHTTP& http = connection.http;
    // The four bytes of the blank line, cut off by takeBytes(), are counted in again.
    http.size = static_cast<std::uint32_t>(header.size() + 4);
    size_t copied = std::min(header.size(), sizeof http.header - 1);
    std::memcpy(http.header, header.data(), copied);
    http.header[copied] = 0;
    // The version and its space take nine characters, so the status digits are at 9 to 11 and the
    // header needs at least twelve. "HTTP/1.1 200 OK" builds up 2, 20 and 200.
    if (!(startsWith(header, 0, "HTTP/1.1 ") || startsWith(header, 0, "HTTP/1.0 ")) || header.size() < 12)
        return false;
    int status = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (header[i] < '0' || header[i] > '9') return false;
        status = status * 10 + (header[i] - '0');
    }
    http.status = static_cast<std::uint16_t>(status);
    // Field names as scanners write them: matched case-sensitively at the start of a line.
    for (size_t line = header.find("\r\n"); line != std::string::npos; line = header.find("\r\n", line + 2)) {
        size_t at = line + 2;
        if (startsWith(header, at, "Content-Type:")) {
            at += std::strlen("Content-Type:");
            while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
            size_t length = 0;
            // Copying stops at a semicolon, a space, a control or non-ASCII character, or after
            // 254 characters. "application/soap+xml; charset=utf-8" gives "application/soap+xml".
            // A repeated field overwrites the earlier value.
            while (at + length < header.size() && length < sizeof http.contentType - 1) {
                unsigned char c = static_cast<unsigned char>(header[at + length]);
                if (c == ';' || c <= ' ' || c >= 0x7F) break;
                http.contentType[length++] = static_cast<char>(c);
            }
            http.contentType[length] = 0;
        } else if (startsWith(header, at, "Connection: close")) {
            http.close = true;
        } else if (startsWith(header, at, "Transfer-Encoding: chunked")) {
            http.chunked = true;
        }
    }
    // The exact type application/dime gets 256 MiB; any other type, or none, gets 1 MiB. This has
    // to come before the decoder is made, which takes the limit.
    connection.bodyLimit = std::strcmp(http.contentType, "application/dime") == 0 ? maxDimeBody : maxSoapBody;
    if (http.chunked) connection.decoder.emplace(connection.bodyLimit);
    return true;
}

void HPScanNET::endOfStream() {
    Connection& connection = *m_connection;
    // The scanner closed a connection that carried no request. m_connected stays true, so the next
    // send() opens a new one; requests already queued get theirs now.
    if (!connection.wrote) {
        m_connection.reset();
        m_canSendImmediatly = false;
        if (!m_packetList.empty()) openConnection();
        return;
    }
    // An identity body ends where the stream ends, so the header is enough; a chunked one also
    // needs its decoder to have finished.
    bool complete = connection.headerDone && (!connection.http.chunked || connection.decoder->finished());
    if (!complete) return fail();
    // Body and header record are taken out first, because openConnection() destroys the connection
    // that holds them.
    std::vector<std::uint8_t> body = std::move(connection.inPackets);
    HPScanHTTP http = connection.http;
    // The fresh connection is there before the reply is handled, so the answering request goes out on it.
    openConnection();
    // The last step, since the master may send or disconnect from within this call.
    if (master()) master()->getMessage(body.data(), body.size(), http);
}

// Content-Length counts the bytes of the envelope alone. Identity encoding is asked for because
// takeBytes() undoes chunking but no compression. Host and port are read now, so a request has to
// be framed while they are still set.
std::vector<std::uint8_t> HPScanNET::frame(const std::string& body) const {
    std::string text = envelope(body);
    std::string request = platform::format(
        "POST / HTTP/1.1\r\nHost: %s:%d\r\nAccept-Encoding: identity\r\nContent-Length: %u\r\n"
        "Content-Type: application/soap+xml; charset=utf-8\r\nUser-Agent: gSOAP/2.7\r\n\r\n",
        m_host, m_port, static_cast<unsigned>(text.size()));
    request += text;
    return std::vector<std::uint8_t>(request.begin(), request.end());
}

std::vector<std::uint8_t> HPScanNET::newJobRequest(
    const char* imageFormat, int compressionQuality, int imagesToTransfer, const char* scanSource,
    const char* contentType, int documentWidth, int documentHeight, const char* autoDetectDimensions,
    const char* autoExposure, int contrast, int scanOffsetX, int scanOffsetY, int scanWidth, int scanHeight,
    const char* colorFormat, int scanResolutionWidth, int scanResolutionHeight, int retivalTimeout,
    const char* disablePostProcess) const {
    // Width and Height occur twice and differ by their parent: under InputMediaSize they describe
    // the document, under Resolution the scan.
    std::string documentParameters =
        element("Format", imageFormat) + element("CompressionQualityFactor", compressionQuality) +
        element("ImagesToTransfer", imagesToTransfer) + element("InputSource", scanSource) +
        element("ContentType", contentType) +
        element("InputSize", element("InputMediaSize",
                                     element("Width", documentWidth) + element("Height", documentHeight)) +
                                 element("DocumentSizeAutoDetect", autoDetectDimensions)) +
        element("Exposure", element("AutoExposure", autoExposure) +
                                element("ExposureSettings", element("Contrast", contrast))) +
        element(
            "MediaSides",
            element("MediaFront", element("ScanRegion", element("ScanRegionXOffset", scanOffsetX) +
                                                            element("ScanRegionYOffset", scanOffsetY) +
                                                            element("ScanRegionWidth", scanWidth) +
                                                            element("ScanRegionHeight", scanHeight)) +
                                      element("ColorProcessing", colorFormat) +
                                      element("Resolution", element("Width", scanResolutionWidth) +
                                                                element("Height", scanResolutionHeight))));
    std::string ticket =
        element("JobDescription", "") + element("DocumentParameters", documentParameters) +
        element("RetrieveImageTimeout", retivalTimeout) +
        element("ScanManufacturingParameters", element("DisableImageProcessing", disablePostProcess));
    return frame(
        element("wscn:CreateScanJobRequest", element("ScanIdentifier", "") + element("ScanTicket", ticket)));
}

// Token and description are sent as empty elements; the job number alone names the job.
std::vector<std::uint8_t> HPScanNET::newJobRetival(int jobId) const {
    return frame(element("wscn:RetrieveImageRequest", element("JobId", jobId) + element("JobToken", "") +
                                                          element("DocumentDescription", "")));
}

std::vector<std::uint8_t> HPScanNET::newJobCancelRequest(int jobId) const {
    return frame(element("wscn:CancelJobRequest", element("JobId", jobId)));
}

std::vector<std::uint8_t> HPScanNET::newElementsRequest() const {
    return frame(element("wscn:GetScannerElements", ""));
}

}  // namespace folivan
