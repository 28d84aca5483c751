#pragma once
// Queues of blocks: the main queue (the main run loop), global concurrent queues (a shared pool of
// worker threads that grows while its threads are busy) and serial queues (blocks run one at a time,
// in order, on pool threads). Safe from any thread. Shared queues are never destroyed.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class DispatchQueue {
public:
    enum class Priority { High, Default, Low, Background };

    static DispatchQueue& main();
    static DispatchQueue& global(Priority priority = Priority::Default);

    // A serial queue.
    explicit DispatchQueue(std::string label);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return m_label; }

    void async(std::function<void()> block);
    // Runs the block and waits for it. sync on the main queue from the main thread runs it inline;
    // sync onto a serial queue from a block of that same queue is a deadlock and is a programming error.
    void sync(const std::function<void()>& block);
    // Runs the block on this queue after delay seconds (of the platform clock).
    void after(double delay, std::function<void()> block);

private:
    enum class Kind { Main, Global, Serial };
    DispatchQueue(Kind kind, std::string label, Priority priority);
    struct SerialState;
    static void enqueueSerial(const std::shared_ptr<SerialState>& state, double priority,
                              std::function<void()> block);

    const Kind m_kind;
    const std::string m_label;
    const Priority m_priority;
    std::shared_ptr<SerialState> m_serial;
};

}  // namespace platform
