#include "platform/services/LoopbackRedirectListener.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// After the standard headers: Boost 1.74's Asio uses std::exchange without including <utility>.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/foundation/Console.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/OAuthClient.h"

namespace platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::uint32_t kHeadLimit = 8 * 1024;
// A failed accept (no descriptors left under a flood of connections) is tried again after a pause that
// doubles up to its cap, so the listener neither spins nor gives up while the browser's hand-back waits.
constexpr double firstAcceptPause = 0.05;
constexpr double longestAcceptPause = 1;
constexpr const char* noBody = "A sign-in hand-back is a GET without a body.";

std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

struct Connection {
    explicit Connection(tcp::socket socket) : stream(std::move(socket)), answerTimer(stream.get_executor()) {}
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    asio::steady_timer answerTimer;
    bool writing{ false };
};

}  // namespace

// Everything the io thread's handlers reach; the io thread owns the sockets, the mutex guards the rest.
struct LoopbackRedirectListener::Core : std::enable_shared_from_this<Core> {
    Core(std::string path, std::string state, std::function<void(const std::string&)> handed,
         std::function<void(const std::string&)> ended)
        : path(std::move(path)),
          state(std::move(state)),
          handed(std::move(handed)),
          ended(std::move(ended)) {}

    void accept();
    // Keeps the connection for stopListening; what has closed is let go as more come.
    void remember(const std::shared_ptr<Connection>& connection);
    void acceptAfterPause(const beast::error_code& error);
    void read(const std::shared_ptr<Connection>& connection);
    void handle(const std::shared_ptr<Connection>& connection);
    void reply(const std::shared_ptr<Connection>& connection, http::status status, const std::string& text);
    // On the io thread: no more connections are taken.
    void stopAccepting();
    // On the io thread: no more connections; the hand-back still waiting gets its page.
    void stopListening(const std::string& waitingPage);
    // Ends the sign-in (once): handed with the URL, or ended with the reason.
    void finish(bool wasHanded, const std::string& text);

    const std::string path;
    const std::string state;
    int port{ 0 };
    asio::io_context io;
    // Keeps the io thread running until the owner lets go: nothing is ever posted to a loop that ended.
    asio::executor_work_guard<asio::io_context::executor_type> work{ io.get_executor() };
    tcp::acceptor acceptor{ io };
    asio::steady_timer deadline{ io };
    asio::steady_timer acceptPause{ io };
    double nextAcceptPause{ firstAcceptPause };
    std::thread thread;
    // Io thread only.
    std::shared_ptr<Connection> waiting;
    std::vector<std::weak_ptr<Connection>> connections;
    size_t pruneAt{ 16 };

    std::mutex mutex;
    bool finished{ false };
    std::function<void(const std::string&)> handed;
    std::function<void(const std::string&)> ended;
};

void LoopbackRedirectListener::Core::accept() {
    acceptor.async_accept([core = shared_from_this()](beast::error_code error, tcp::socket socket) {
        if (!core->acceptor.is_open()) return;
        if (error) {
            core->acceptAfterPause(error);
            return;
        }
        core->nextAcceptPause = firstAcceptPause;
        auto connection = std::make_shared<Connection>(std::move(socket));
        core->remember(connection);
        core->read(connection);
        core->accept();
    });
}

void LoopbackRedirectListener::Core::remember(const std::shared_ptr<Connection>& connection) {
    // A closed connection's memory stays while a weak reference to it does: they are dropped whenever the
    // list has doubled since, so it stays within twice the connections still open.
    if (connections.size() >= pruneAt) {
        std::erase_if(connections, [](const std::weak_ptr<Connection>& weak) { return weak.expired(); });
        pruneAt = std::max<size_t>(16, 2 * connections.size());
    }
    connections.push_back(connection);
}

void LoopbackRedirectListener::Core::acceptAfterPause(const beast::error_code& error) {
    Console::write("Sign-in listener: a connection could not be accepted (" + error.message() +
                   "); trying again in " + std::to_string(int(nextAcceptPause * 1000)) + " ms");
    acceptPause.expires_after(milliseconds(nextAcceptPause));
    nextAcceptPause = std::min(nextAcceptPause * 2, longestAcceptPause);
    acceptPause.async_wait([core = shared_from_this()](beast::error_code cancelled) {
        if (!cancelled && core->acceptor.is_open()) core->accept();
    });
}

void LoopbackRedirectListener::Core::read(const std::shared_ptr<Connection>& connection) {
    // Only the head is read: a hand-back has no body, and nothing a peer sends can grow past the limit.
    connection->parser.header_limit(kHeadLimit);
    connection->stream.expires_after(milliseconds(requestSeconds));
    http::async_read_header(
        connection->stream, connection->buffer, connection->parser,
        [core = shared_from_this(), connection](beast::error_code error, std::size_t) {
            if (error == http::error::header_limit) {
                core->reply(connection, http::status::request_header_fields_too_large,
                            "The request is too large.");
            } else if (error == http::error::body_limit || error == http::error::unexpected_body) {
                core->reply(connection, http::status::bad_request, noBody);
            } else if (error) {
                connection->stream.close();
            } else {
                core->handle(connection);
            }
        });
}

void LoopbackRedirectListener::Core::handle(const std::shared_ptr<Connection>& connection) {
    const auto& parser = connection->parser;
    const auto& request = parser.get();
    const bool body = parser.chunked() || parser.content_length().value_or(0) > 0;
    if (request.method() != http::verb::get || body) {
        reply(connection, http::status::bad_request, noBody);
        return;
    }
    const std::string target(request.target());
    std::string handedState;
    for (const auto& [name, value] : queryParameters(target))
        if (name == "state") handedState = value;
    if (target.substr(0, target.find('?')) != path || handedState.empty() || handedState != state) {
        reply(connection, http::status::bad_request,
              "This is not the sign-in this application is waiting for.");
        return;
    }
    {
        std::lock_guard guard(mutex);
        if (finished) {
            reply(connection, http::status::gone,
                  "This sign-in has ended. Start it again in the application.");
            return;
        }
    }
    waiting = connection;
    connection->stream.expires_never();
    connection->answerTimer.expires_after(milliseconds(answerSeconds));
    connection->answerTimer.async_wait([core = shared_from_this(), connection](beast::error_code error) {
        if (error || core->waiting != connection) return;
        core->waiting.reset();
        core->reply(connection, http::status::gateway_timeout,
                    "The sign-in could not be finished. Return to the application to try again.");
    });
    finish(true, "http://127.0.0.1:" + std::to_string(port) + target);
}

void LoopbackRedirectListener::Core::reply(const std::shared_ptr<Connection>& connection, http::status status,
                                           const std::string& text) {
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->keep_alive(false);
    response->body() = text;
    response->prepare_payload();
    connection->writing = true;
    connection->answerTimer.cancel();
    connection->stream.expires_after(milliseconds(requestSeconds));
    http::async_write(connection->stream, *response, [connection, response](beast::error_code, std::size_t) {
        beast::error_code ignored;
        connection->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        connection->stream.close();
    });
}

void LoopbackRedirectListener::Core::stopAccepting() {
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptPause.cancel();
    deadline.cancel();
}

void LoopbackRedirectListener::Core::stopListening(const std::string& waitingPage) {
    stopAccepting();
    if (auto connection = std::move(waiting)) reply(connection, http::status::bad_request, waitingPage);
    // Requests still coming in are not waited for: the sign-in is over.
    for (const auto& weak : connections)
        if (auto connection = weak.lock(); connection && !connection->writing) connection->stream.close();
    connections.clear();
}

void LoopbackRedirectListener::Core::finish(bool wasHanded, const std::string& text) {
    std::function<void(const std::string&)> call;
    {
        std::lock_guard guard(mutex);
        if (finished) return;
        finished = true;
        call = wasHanded ? std::move(handed) : std::move(ended);
        handed = nullptr;
        ended = nullptr;
    }
    // One sign-in, one hand-back: nothing more is listened for, so a late one cannot be answered.
    if (wasHanded) {
        asio::post(io, [core = shared_from_this()] { core->stopAccepting(); });
    } else {
        asio::post(io, [core = shared_from_this(), text] {
            core->stopListening("The sign-in " + text + ". Return to the application to try again.");
        });
    }
    if (call) DispatchQueue::main().async([call, text] { call(text); });
}

LoopbackRedirectListener::LoopbackRedirectListener(std::string path, std::string state,
                                                   std::function<void(const std::string&)> handed,
                                                   std::function<void(const std::string&)> ended)
    : m_core(std::make_shared<Core>(std::move(path), std::move(state), std::move(handed), std::move(ended))) {
}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    {
        std::lock_guard guard(m_core->mutex);
        m_core->finished = true;
        m_core->handed = nullptr;
        m_core->ended = nullptr;
    }
    asio::post(m_core->io, [core = m_core] {
        core->stopListening("The sign-in was cancelled. Return to the application to try again.");
    });
    // The io thread ends once the last page is written (each bounded by requestSeconds). What was posted
    // to a listener that never started runs here, so that no handler is left holding the core.
    m_core->work.reset();
    if (m_core->thread.joinable()) {
        m_core->thread.join();
    } else {
        m_core->io.run();
    }
}

int LoopbackRedirectListener::start(int port, double seconds, std::string* failure) {
    Core& core = *m_core;
    beast::error_code error;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    core.acceptor.open(endpoint.protocol(), error);
    if (!error) core.acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) core.acceptor.bind(endpoint, error);
    if (!error) core.acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        if (failure) *failure = error.message();
        return 0;
    }
    core.port = core.acceptor.local_endpoint().port();
    core.accept();
    core.deadline.expires_after(milliseconds(seconds));
    core.deadline.async_wait([weak = std::weak_ptr<Core>(m_core)](beast::error_code cancelled) {
        if (auto live = weak.lock(); live && !cancelled) live->finish(false, "timed out");
    });
    core.thread = std::thread([core = m_core] { core->io.run(); });
    return core.port;
}

void LoopbackRedirectListener::cancel() { m_core->finish(false, "cancelled"); }

void LoopbackRedirectListener::answer(bool signedIn, const std::string& reason) {
    asio::post(m_core->io, [core = m_core, signedIn, reason] {
        auto connection = std::move(core->waiting);
        if (!connection) return;
        if (signedIn) {
            core->reply(connection, http::status::ok,
                        "Signed in. You may close this window and return to the application.");
        } else {
            core->reply(connection, http::status::bad_request,
                        "The sign-in failed: " + reason + " Return to the application to try again.");
        }
    });
}

}  // namespace platform
