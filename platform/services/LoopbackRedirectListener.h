#pragma once
// The one-shot listener that takes a sign-in's hand-back from the browser: Boost.Beast on 127.0.0.1 only.
// A hand-back is a GET: a request head over 8 KiB, one that brings a body or comes too slowly is turned
// away without being read further. Every other path or state gets an error page and the listener goes on,
// until the one request with the expected path and state arrives, the time runs out, or it is cancelled;
// then it stops listening. The browser's page for the hand-back waits for answer(), so that it says
// "Signed in" only once the owner's token exchange has succeeded. Runs on its own thread; the owner (an
// OAuthClient, the Evernote session) stops it by destroying it, which waits for a page still being sent.
// A connection it could not accept (no descriptor left) is taken after a pause, and so are later ones.

#include <functional>
#include <memory>
#include <string>

namespace platform {

class LoopbackRedirectListener {
public:
    // Seconds a connection may take to send its request, and the page its answer.
    static constexpr double requestSeconds = 5;
    // Seconds the hand-back's page waits for answer() before it says the sign-in could not be finished.
    static constexpr double answerSeconds = 120;

    // handed gets the whole hand-back URL; ended gets "timed out" or "cancelled". Exactly one of them
    // runs, on the main queue.
    LoopbackRedirectListener(std::string path, std::string state,
                             std::function<void(const std::string&)> handed,
                             std::function<void(const std::string&)> ended);
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    // Answers the port listened on, or 0 when it could not be bound, with the reason in failure.
    int start(int port, double seconds, std::string* failure = nullptr);
    void cancel();
    // The page the browser gets for the hand-back: signed in, or why not. Safe from any thread.
    void answer(bool signedIn, const std::string& reason);

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

}  // namespace platform
