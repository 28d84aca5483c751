#pragma once
// The Evernote worker: sends the document as a note into the destination's notebook (by exact name, else
// the account's first notebook, else the default one), records the outcome with one announced commit,
// reports it to the queue and shows a banner while it waits. Runs on the upload queue's thread; made by the
// queue for one destination and owned by its task.

#include "export/ServiceWorker.h"

namespace folivan {

class EvernoteWorker : public ServiceWorker {
public:
    static constexpr double kBannerDuration = 5;

    bool uploadBody(const platform::Array& arguments) override;
    // Element 0: the identifier of the note to delete. The deletion is sent, not awaited.
    bool deleteRemote(const platform::Array& arguments) override;
    std::int32_t type() const override { return 1; }
};

}  // namespace folivan
