#pragma once
// The application delegate's completion notices: on each "FolivanJobQueueStateChanged" it remembers which
// queue had work, and once the processing and upload queues are idle and no photo is being saved it
// shows "Processing complete" for 3 s, or the upload queue's error for 5 s. The queues and the banner
// are reached through the functions it is given, so it stands without them. Main thread only; owned by
// the application delegate.

#include <functional>
#include <optional>
#include <string>

#include "core/JobQueueNotification.h"
#include "platform/foundation/NotificationCenter.h"

namespace folivan {

class JobCompletionBanner {
public:
    struct Sources {
        // The objects that post the notice: the page processor and the upload queue.
        const void* processor{ nullptr };
        const void* uploader{ nullptr };
        std::function<int()> processorJobCount;
        std::function<int()> uploaderJobCount;
        std::function<std::optional<std::string>()> uploaderErrorMessage;
        // Whether the camera screen is still writing a photo's file.
        std::function<bool()> imageBeingSaved;
    };
    using ShowBanner = std::function<void(const std::string& message, double duration)>;

    JobCompletionBanner(Sources sources, ShowBanner showBanner);

    void jobStatusChange(const platform::Notification& notification);

    bool jobsInUploadQueue() const { return m_jobsInUploadQueue; }
    bool jobsInProcessingQueue() const { return m_jobsInProcessingQueue; }

private:
    int count(const std::function<int()>& source) const { return source ? source() : 0; }
    bool saving() const { return m_sources.imageBeingSaved && m_sources.imageBeingSaved(); }

    Sources m_sources;
    ShowBanner m_showBanner;
    bool m_jobsInUploadQueue{ false };
    bool m_jobsInProcessingQueue{ false };
};

}  // namespace folivan
