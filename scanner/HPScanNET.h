#pragma once
// The scanner's HTTP/1.1 transport: frames each SOAP envelope as "POST /", writes one request per
// connection, reads the reply (header, identity or chunked body, bounded), and when the scanner ends the
// connection opens a fresh one before handing the reply to its master, so that the answering request
// goes out on it. A failed connect or exchange (refused, reset, bad framing, oversize, a reply past its
// bound in time) tells the master and disconnects. Main thread (the run loop of connect()); owned by the
// engine.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "scanner/HPScanObject.h"

namespace folivan {

class HPScanNET : public HPScanObject {
public:
    static constexpr double replyTimeoutSeconds = 30;
    // A streamed reply (an image) that brings fewer than progressBytes in progressSeconds makes no real
    // progress: a scanner trickling a byte every few seconds is given up on as one that is silent.
    static constexpr double progressSeconds = 30;
    static constexpr size_t progressBytes = 4 * 1024;
    static constexpr size_t maxHeaderBytes = 8 * 1024;
    static constexpr size_t maxSoapBody = 1024 * 1024;
    static constexpr size_t maxDimeBody = 256 * 1024 * 1024;

    HPScanNET();
    ~HPScanNET() override;
    HPScanNET(const HPScanNET&) = delete;
    HPScanNET& operator=(const HPScanNET&) = delete;

    void connect(const std::string& host, int port);
    // A fresh connection to the same peer; false (and nothing done) while requests are queued.
    bool reconnect();
    // A fresh connection even with requests queued; the queue stays. The reply in progress is dropped.
    void forceReconnect();
    // Disconnects once the queued requests have been written.
    void disconnect();
    void doDisconnect();
    // What the reply to one request is given. Any reply that brings no byte for silenceSeconds fails
    // the exchange; so does one not whole within wholeSeconds of its request, or, for a streamed reply
    // (wholeSeconds 0), one that makes no real progress once its first byte came.
    struct ReplyBound {
        double silenceSeconds{ replyTimeoutSeconds };
        double wholeSeconds{ replyTimeoutSeconds };
    };

    // Writes the request at once when the connection is ready for it, else queues it.
    void send(std::vector<std::uint8_t> request, ReplyBound bound);
    // With the bound of a SOAP reply.
    void send(std::vector<std::uint8_t> request);

    bool connected() const { return m_connected; }
    const std::string& host() const { return m_host; }
    void setHost(const std::string& host) { m_host = host; }
    int port() const { return m_port; }
    size_t queuedRequests() const { return m_packetList.size(); }

    // The four requests, framed for this connection's host and port.
    std::vector<std::uint8_t> newJobRequest(const char* imageFormat, int compressionQuality,
                                            int imagesToTransfer, const char* scanSource,
                                            const char* contentType, int documentWidth, int documentHeight,
                                            const char* autoDetectDimensions, const char* autoExposure,
                                            int contrast, int scanOffsetX, int scanOffsetY, int scanWidth,
                                            int scanHeight, const char* colorFormat, int scanResolutionWidth,
                                            int scanResolutionHeight, int retivalTimeout,
                                            const char* disablePostProcess) const;
    std::vector<std::uint8_t> newJobRetival(int jobId) const;
    std::vector<std::uint8_t> newJobCancelRequest(int jobId) const;
    std::vector<std::uint8_t> newElementsRequest() const;

private:
    struct Packet {
        std::vector<std::uint8_t> bytes;
        ReplyBound bound;
    };
    struct Connection;

    std::vector<std::uint8_t> frame(const std::string& body) const;
    void openConnection();
    void streamEvent(Connection* connection, int event);
    void writeNext();
    void readReply();
    bool takeBytes(const std::uint8_t* bytes, size_t length);
    bool parseHeader();
    void endOfStream();
    // Arms the timer of the reply's next bound to run out, and fails the exchange when one has.
    void armDeadline();
    void fail();

    std::deque<Packet> m_packetList;
    std::string m_host;
    int m_port{ 0 };
    bool m_canSendImmediatly{ false };
    bool m_connected{ false };
    bool m_wantDisconnect{ false };
    std::unique_ptr<Connection> m_connection;
};

}  // namespace folivan
