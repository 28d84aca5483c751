/*
 * Each notice reads the job counts afresh and compares them with two flags that outlast the call.
 * A nonzero count sets the flag of the queue that posted, and once nothing is counted or being
 * saved, the flags decide whether a message is due.
 */
#include "app/JobCompletionBanner.h"

#include "platform/foundation/Bundle.h"

namespace folivan {

JobCompletionBanner::JobCompletionBanner(Sources sources, ShowBanner showBanner)
    : m_sources(std::move(sources)), m_showBanner(std::move(showBanner)) {}

void JobCompletionBanner::jobStatusChange(const platform::Notification& notification) {
    int processing = count(m_sources.processorJobCount);
    int uploading = count(m_sources.uploaderJobCount);
    if (notification.object && notification.object == m_sources.uploader && uploading > 0)
        m_jobsInUploadQueue = true;
    if (notification.object && notification.object == m_sources.processor && processing > 0)
        m_jobsInProcessingQueue = true;
    // A photo being written counts as processing work whichever queue posted the notice.
    if (saving()) m_jobsInProcessingQueue = true;
    if ((saving() ? 1 : 0) + processing + uploading > 0) return;
    if (!m_jobsInUploadQueue && !m_jobsInProcessingQueue) return;
    auto error = m_sources.uploaderErrorMessage ? m_sources.uploaderErrorMessage() : std::nullopt;
    if (error) {
        if (m_showBanner) m_showBanner(*error, 5.0);
        m_jobsInUploadQueue = m_jobsInProcessingQueue = false;
        return;
    }
    // Each upload has shown a banner of its own already: finished uploads need no second notice.
    if (m_jobsInUploadQueue) {
        // Only the upload flag clears here; a set processing flag gives its banner at the next
        // idle notice.
        m_jobsInUploadQueue = false;
        return;
    }
    if (m_showBanner) m_showBanner(platform::localized("Processing complete"), 3.0);
    m_jobsInUploadQueue = m_jobsInProcessingQueue = false;
}

}  // namespace folivan
