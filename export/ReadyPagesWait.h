#pragma once
// Holds back an export or a recognition, without holding up the main thread, until the pages it reads are
// processed: it looks at them again at every database change notice and twice a second. Whether a page that
// is not ready is still coming is the page processor's to say, through the query the application installs: a
// page whose processing failed ends the wait at once, and so does one that for kIdleBound seconds was
// neither ready nor being processed (its original never saved, or made on another device). Main thread
// only; a wait keeps itself alive until it ends.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace folivan {

class Page;

class ReadyPagesWait : public std::enable_shared_from_this<ReadyPagesWait> {
public:
    // What the page processor knows of a page.
    enum class Processing { Unknown, Underway, Failed };
    using ProcessingQuery = std::function<Processing(const std::string& pageUUID)>;
    // The application installs the processor's answer at start-up; without one every page is Unknown.
    static void setProcessingQuery(ProcessingQuery query);

    static constexpr double kIdleBound = 30;

    // Gets nothing once every page is ready (or gone), else the index of the first page that will not be.
    using Done = std::function<void(std::optional<size_t> unprocessed)>;
    // Calls done once, on the main thread; before returning when every page is ready already.
    static void start(std::vector<std::string> pageUUIDs, Done done);
    // How a page that will not be processed is named to the person: its place in its document, from 1.
    static int pageNumber(const Page& page);

    ~ReadyPagesWait();
    ReadyPagesWait(const ReadyPagesWait&) = delete;
    ReadyPagesWait& operator=(const ReadyPagesWait&) = delete;

private:
    ReadyPagesWait(std::vector<std::string> pageUUIDs, Done done);
    void observe();
    // Looks at the pages; true once the wait has ended.
    bool check();
    bool end(std::optional<size_t> unprocessed);

    const std::vector<std::string> m_pageUUIDs;
    std::vector<bool> m_ready;
    Done m_done;
    // When a page last became ready or was seen being processed.
    double m_lastProgress{ 0 };
    bool m_observing{ false };
    std::shared_ptr<platform::Timer> m_timer;
};

}  // namespace folivan
