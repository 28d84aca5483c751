#pragma once
// The pieces a capture session joins: a device input, and the two outputs that take its pictures (video
// frames to a delegate on the caller's serial queue; JPEG stills on request). Each factory answers null
// while a test refuses its step. Shared by the session and its user; safe from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/SampleBuffer.h"
#include "platform/media/CaptureDevice.h"

namespace platform {

inline const std::string kMediaTypeVideo = "vide";

class CaptureDeviceInput {
public:
    static std::shared_ptr<CaptureDeviceInput> create(std::shared_ptr<CaptureDevice> device);
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : m_device(std::move(device)) {}
    const std::shared_ptr<CaptureDevice>& device() const { return m_device; }

private:
    std::shared_ptr<CaptureDevice> m_device;
};

// A path from an input to an output, listed with the media types of its input ports.
struct CaptureConnection {
    std::vector<std::string> inputPortMediaTypes;
};

class CaptureOutput {
public:
    virtual ~CaptureOutput() = default;
    // Filled when the output joins a session that has an input.
    const std::vector<std::shared_ptr<CaptureConnection>>& connections() const { return m_connections; }
    void addConnection(std::shared_ptr<CaptureConnection> connection) {
        m_connections.push_back(std::move(connection));
    }

private:
    std::vector<std::shared_ptr<CaptureConnection>> m_connections;
};

class VideoDataOutput : public CaptureOutput {
public:
    using Delegate = std::function<void(const SampleBuffer&)>;

    static std::shared_ptr<VideoDataOutput> create();

    void setPixelFormat(std::uint32_t format) { m_pixelFormat = format; }
    std::uint32_t pixelFormat() const { return m_pixelFormat; }
    void setAlwaysDiscardsLateVideoFrames(bool discards) { m_discardsLateFrames = discards; }
    // Frames go to the delegate on the queue, one at a time; the output keeps the queue.
    void setSampleBufferDelegate(Delegate delegate, std::shared_ptr<DispatchQueue> queue);

    // A frame from the session: queued for the delegate, or dropped while the delegate still works on an
    // earlier one and late frames are discarded.
    void deliver(const SampleBuffer& sample);
    int droppedFrameCount() const { return m_dropped; }

private:
    std::mutex m_mutex;
    Delegate m_delegate;
    std::shared_ptr<DispatchQueue> m_queue;
    std::uint32_t m_pixelFormat{ PixelBuffer::kFormatBGRA };
    std::atomic<bool> m_discardsLateFrames{ true };
    std::atomic<int> m_pending{ 0 };
    std::atomic<int> m_dropped{ 0 };
};

// A still as the still output hands it over: the JPEG bytes and the EXIF attachment.
struct StillSampleBuffer {
    Data jpegData;
    std::optional<Value> exif;
};

class StillImageOutput : public CaptureOutput {
public:
    // The buffer or null, and an error text or nothing; all three mixes happen.
    using Completion = std::function<void(std::shared_ptr<StillSampleBuffer>, std::optional<std::string>)>;

    static std::shared_ptr<StillImageOutput> create();
    void setOutputCodec(const std::string& codec) { m_codec = codec; }
    const std::string& outputCodec() const { return m_codec; }

    // Takes a still from the device of the session the output joined, on a thread of its own, and calls
    // the completion there. A connection that is not the output's gives an error.
    void captureStillImageAsynchronously(const std::shared_ptr<CaptureConnection>& connection,
                                         Completion completion);
    static Data jpegStillImageDataRepresentation(const StillSampleBuffer& buffer) { return buffer.jpegData; }

    void setDevice(std::shared_ptr<CaptureDevice> device);

private:
    std::mutex m_mutex;
    std::shared_ptr<CaptureDevice> m_device;
    std::string m_codec;
};

}  // namespace platform
