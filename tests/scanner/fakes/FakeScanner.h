#pragma once
// A scanner on 127.0.0.1 for tests and benchmarks: plain POSIX sockets on its own thread, one connection
// at a time. It records every connection's request and answers as a scanner would (capabilities, a job
// id, one DIME message per retrieve, then the "no images" fault, cancel confirmations), or as the test
// scripts it. Framing knobs make it chunk, split, delay, hold back the end or fall silent; a reply may
// trickle. Made and
// destroyed by the test, on the test's thread; the knobs are read under its lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace folivan::testing {

struct FakeScannerSource {
    unsigned minWidth{ 500 }, minHeight{ 500 }, maxWidth{ 8500 }, maxHeight{ 11690 };
    unsigned opticalDpi{ 600 };
};

struct FakeScannerElements {
    std::vector<std::string> formats{ "jfif" };
    std::vector<std::string> colors{ "RGB24", "GrayScale8" };
    std::string qualityFactor{ "true" };
    bool hasFeeder{ true };
    bool hasPlaten{ true };
    FakeScannerSource platen;
    FakeScannerSource feeder{ 1000, 1000, 8500, 14000, 300 };
    std::string paperInFeeder{ "true" };
    std::string state{ "Idle" };
    std::string model{ "Fake 9000" };
    bool indented{ false };  // one element a line, nested ones indented, as most scanners write it
};

struct FakeReply {
    int status{ 200 };
    std::string contentType{ "application/soap+xml; charset=utf-8" };
    std::vector<std::uint8_t> body;
    bool hangUp{ false };  // close the connection at once, without a reply
    bool silent{ false };  // never answer, hold the connection until the client lets go
    // Write the reply a byte at a time, one every this many seconds of the run loops' clock (virtual
    // time included), for as long as the client listens.
    double trickleSeconds{ 0 };
};

struct FakeRequest {
    std::string raw;      // every byte received on the connection
    std::string headers;  // the request header, without its blank line
    std::string kind;     // first child of SOAP-ENV:Body, or empty
    int jobId{ -1 };      // JobId of the request, -1 without one
    std::string ticket;   // the ScanTicket element of a create-job request
};

struct FakeFraming {
    bool chunked{ false };
    std::vector<size_t> chunkSizes{ 2048 };  // cycled
    size_t writeSplit{ 0 };                  // 0: the reply in one write
    int delayMilliseconds{ 0 };              // between split writes
    size_t headerSplit{ 0 };                 // write the header in two pieces at this offset
    bool connectionClose{ true };
    bool fin{ true };       // false: the connection stays open after the reply
    bool silence{ false };  // read the request, never answer
};

class FakeScanner {
public:
    FakeScanner();
    ~FakeScanner();
    FakeScanner(const FakeScanner&) = delete;
    FakeScanner& operator=(const FakeScanner&) = delete;

    int port() const { return m_port; }

    void setFraming(const FakeFraming& framing);
    void setElements(const FakeScannerElements& elements);
    void setJobId(int jobId);
    // One DIME message per retrieve, in order; then the "no images" fault.
    void setImages(std::vector<std::vector<std::uint8_t>> messages);
    // Answers every request instead of the scripted scanner.
    void setHandler(std::function<FakeReply(const FakeRequest&)> handler);

    // Connections that carried a request, in order.
    std::vector<FakeRequest> requests() const;
    // Every connection taken, whether it carried a request or not.
    int connections() const { return m_connections; }
    // Nothing is being served and no connection waits to be taken. A connection that a client opened and
    // has closed already still waits in the listening queue, and is counted once it is taken.
    bool isIdle() const;
    std::vector<std::string> kinds() const;

    // Building blocks of replies.
    static std::string envelope(const std::string& body);
    static std::string elementsBody(const FakeScannerElements& elements);
    static std::string createJobBody(int jobId);
    static std::string cancelBody(int jobId);
    static std::string faultBody(const std::string& subcode, const std::string& reason);
    static FakeReply soap(const std::string& body, int status = 200);
    // A DIME record: flags byte 0 as given, TYPE_T in byte 1.
    static std::vector<std::uint8_t> dimeRecord(std::uint8_t byte0, std::uint8_t byte1, const std::string& id,
                                                const std::string& type,
                                                const std::vector<std::uint8_t>& data);
    // A one-record message carrying data as "image/jpeg".
    static std::vector<std::uint8_t> dimeImage(const std::vector<std::uint8_t>& data);

private:
    void serve();
    void serveConnection(int fd);
    FakeReply scripted(const FakeRequest& request);
    void writeReply(int fd, const FakeReply& reply, const FakeFraming& framing);
    void trickle(int fd, const std::vector<std::uint8_t>& bytes, double seconds);
    bool waitReadable(int fd);

    int m_listenFd{ -1 };
    int m_wakePipe[2]{ -1, -1 };
    int m_port{ 0 };
    std::atomic<bool> m_stopping{ false };
    std::atomic<int> m_connections{ 0 };
    std::atomic<bool> m_serving{ false };
    mutable std::mutex m_mutex;
    FakeFraming m_framing;
    FakeScannerElements m_elements;
    int m_jobId{ 7 };
    std::vector<std::vector<std::uint8_t>> m_images;
    size_t m_nextImage{ 0 };
    std::function<FakeReply(const FakeRequest&)> m_handler;
    std::vector<FakeRequest> m_requests;
    std::thread m_thread;
};

}  // namespace folivan::testing
