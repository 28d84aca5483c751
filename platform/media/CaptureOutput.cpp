/*
 * Builds the input and the outputs, and carries pictures to the session's user along two paths.
 * Video frames come in through deliver() and are run on the delegate's queue, with a count of
 * pending frames deciding which are dropped. A still is taken on a thread started for that one
 * request, from the device last given to setDevice(), and ends in one call of the completion.
 */
#include "platform/media/CaptureOutput.h"

#include <algorithm>

#include "platform/foundation/Thread.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/media/CaptureFaults.h"

namespace platform {

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(std::shared_ptr<CaptureDevice> device) {
    if (!device || CaptureFaults::refuses(CaptureFaults::Step::Input)) return nullptr;
    return std::make_shared<CaptureDeviceInput>(std::move(device));
}

std::shared_ptr<VideoDataOutput> VideoDataOutput::create() {
    if (CaptureFaults::refuses(CaptureFaults::Step::VideoOutput)) return nullptr;
    return std::make_shared<VideoDataOutput>();
}

void VideoDataOutput::setSampleBufferDelegate(Delegate delegate, std::shared_ptr<DispatchQueue> queue) {
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
    m_queue = std::move(queue);
}

void VideoDataOutput::deliver(const SampleBuffer& sample) {
    Delegate delegate;
    std::shared_ptr<DispatchQueue> queue;
    {
        // Delegate and queue are copied as a pair under the lock, so a change made meanwhile
        // affects later frames and not this one.
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
        queue = m_queue;
    }
    if (!delegate || !queue) return;
    // A frame is pending from queueing until the delegate returns. If frames 2 and 3 arrive while
    // frame 1 is pending, both are counted as dropped, and the first frame after frame 1 is done
    // is queued.
    if (m_discardsLateFrames && m_pending.load() > 0) {
        ++m_dropped;
        return;
    }
    ++m_pending;
    queue->async([this, delegate, sample] {
        delegate(sample);
        --m_pending;
    });
}

std::shared_ptr<StillImageOutput> StillImageOutput::create() {
    if (CaptureFaults::refuses(CaptureFaults::Step::StillOutput)) return nullptr;
    return std::make_shared<StillImageOutput>();
}

void StillImageOutput::setDevice(std::shared_ptr<CaptureDevice> device) {
    std::lock_guard lock(m_mutex);
    m_device = std::move(device);
}

void StillImageOutput::captureStillImageAsynchronously(const std::shared_ptr<CaptureConnection>& connection,
                                                       Completion completion) {
    std::shared_ptr<CaptureDevice> device;
    {
        std::lock_guard lock(m_mutex);
        device = m_device;
    }
    // Connections are matched by pointer, not by content. A null or foreign one is reported
    // through the completion on the still thread, so the caller never gets the answer inside this
    // call.
    const bool ours = connection && std::find(connections().begin(), connections().end(), connection) !=
                                        connections().end();
    auto thread = Thread::make([device, ours, completion = std::move(completion)] {
        if (!device || !ours) {
            completion(nullptr, std::string("The still image output has no active connection"));
            return;
        }
        StillCapture capture = device->source().still();
        // Ready bytes win over a picture and skip the encoder; an error from the source may go
        // along with them.
        if (capture.jpegData) {
            completion(
                std::make_shared<StillSampleBuffer>(StillSampleBuffer{ *capture.jpegData, capture.exif }),
                capture.error);
            return;
        }
        if (!capture.picture) {
            completion(nullptr, capture.error);
            return;
        }
        // The sensor lies landscape; the still says it is shown a quarter turn clockwise, upright.
        const Image tagged(capture.picture->bitmap(), 1, Image::Right);
        std::string error;
        auto jpeg = JpegCodec::encode(tagged, 0.9, &error);
        if (!jpeg) {
            completion(nullptr, error);
            return;
        }
        completion(std::make_shared<StillSampleBuffer>(StillSampleBuffer{ std::move(*jpeg), capture.exif }),
                   capture.error);
    });
    thread->setName("still capture");
    thread->start();
}

}  // namespace platform
