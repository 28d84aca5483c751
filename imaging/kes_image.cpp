#include "imaging/kes_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/PixelBuffer.h"
#include "platform/graphics/SampleBuffer.h"

namespace {

const char* const kAllocationMessage = "Error allocating memory for image\n";

kes_image_struct* newRecord() {
    auto* image = static_cast<kes_image_struct*>(std::malloc(sizeof(kes_image_struct)));
    if (!image) return nullptr;
    *image = kes_image_struct{};
    image->retainCount = 1;
    return image;
}

// Pixels of pictures this large are mapped from the system and given back whole when the record goes:
// pages are made and freed on whichever thread processes them, and the allocator would otherwise keep
// each freed page in that thread's own heap, so the process would grow with every thread that made one.
// Mapped memory also starts as zeros without being written, and is asked for in huge pages where the
// system has them: a picture's first writing then costs a few page faults instead of one per 4 KB.
constexpr std::size_t kMappedPixels = std::size_t{ 1 } << 20;

std::uint8_t* allocatePixels(std::size_t size, bool cleared) {
    if (size < kMappedPixels) {
        return static_cast<std::uint8_t*>(cleared ? std::calloc(size ? size : 1, 1)
                                                  : std::malloc(size ? size : 1));
    }
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    madvise(memory, size, MADV_HUGEPAGE);
    return static_cast<std::uint8_t*>(memory);
}

void releasePixels(std::uint8_t* pixels, std::size_t size) {
    if (size < kMappedPixels) {
        std::free(pixels);
    } else if (pixels) {
        munmap(pixels, size);
    }
}

// A map's size lies just before its values, in a header that keeps them aligned as the memory is.
constexpr std::size_t kMapHeader = 64;

// Sizes are worked out in size_t and bounded by the size limits before anything is allocated.
kes_image_struct* createOwning(int width, int height, std::size_t bytesPerRow, std::uint32_t format,
                               bool cleared = false) {
    if (!platform::imageSizeAllowed(width, height)) {
        std::fputs(kAllocationMessage, stderr);
        return nullptr;
    }
    kes_image_struct* image = newRecord();
    std::size_t dataSize = bytesPerRow * static_cast<std::size_t>(height);
    auto* data = image ? allocatePixels(dataSize, cleared) : nullptr;
    if (!data) {
        std::free(image);
        std::fputs(kAllocationMessage, stderr);
        return nullptr;
    }
    image->data = data;
    image->ownsData = 1;
    image->width = width;
    image->height = height;
    image->bytesPerRow = static_cast<std::uint32_t>(bytesPerRow);
    image->dataSize = static_cast<std::uint32_t>(dataSize);
    image->pixelFormat = format;
    return image;
}

void freeRecord(kes_image_struct* image) {
    if (image->ownsData) releasePixels(image->data, image->dataSize);
    std::free(image);
}

}  // namespace

std::int32_t* kes_map_create(std::size_t count) {
    if (count > (SIZE_MAX - kMapHeader) / sizeof(std::int32_t)) return nullptr;
    const std::size_t size = kMapHeader + count * sizeof(std::int32_t);
    std::uint8_t* memory = allocatePixels(size, false);
    if (!memory) return nullptr;
    std::memcpy(memory, &size, sizeof size);
    return reinterpret_cast<std::int32_t*>(memory + kMapHeader);
}

void kes_map_release(std::int32_t* map) {
    if (!map) return;
    std::uint8_t* memory = reinterpret_cast<std::uint8_t*>(map) - kMapHeader;
    std::size_t size;
    std::memcpy(&size, memory, sizeof size);
    releasePixels(memory, size);
}

kes_image_struct* kes_image_create_rgba(int width, int height) {
    return createOwning(width, height, 4 * static_cast<std::size_t>(width > 0 ? width : 0), KES_PIXEL_RGBA);
}

kes_image_struct* kes_image_create_rgba_cleared(int width, int height) {
    return createOwning(width, height, 4 * static_cast<std::size_t>(width > 0 ? width : 0), KES_PIXEL_RGBA,
                        true);
}

kes_image_struct* kes_image_create_gray(int width, int height) {
    std::size_t bytesPerRow = (static_cast<std::size_t>(width > 0 ? width : 0) + 3) / 4 * 4;
    return createOwning(width, height, bytesPerRow, KES_PIXEL_GRAY);
}

void kes_image_retain(kes_image_struct* image) {
    if (image) ++image->retainCount;
}

void kes_image_release(kes_image_struct* image) {
    if (!image) return;
    if (image->retainCount-- == 1) freeRecord(image);
}

void kes_image_delete(kes_image_struct* image) {
    if (!image) return;
    if (image->retainCount > 1) {
        std::fprintf(stderr, "deleted image %p with retain count %d > 1\n", static_cast<void*>(image),
                     image->retainCount);
    }
    freeRecord(image);
}

kes_image_struct* kes_image_from_pixel_buffer(platform::PixelBuffer* buffer, int copy) {
    if (!buffer) return nullptr;
    kes_image_struct* image = newRecord();
    if (!image) {
        std::fputs(kAllocationMessage, stderr);
        return nullptr;
    }
    buffer->lockBaseAddress();
    std::size_t dataSize = static_cast<std::size_t>(buffer->height()) * buffer->bytesPerRow();
    image->width = buffer->width();
    image->height = buffer->height();
    image->bytesPerRow = static_cast<std::uint32_t>(buffer->bytesPerRow());
    image->dataSize = static_cast<std::uint32_t>(dataSize);
    image->pixelFormat = buffer->pixelFormatType();
    if (copy) {
        // Cleared first: a buffer may report less memory than its rows span.
        image->data = allocatePixels(dataSize, true);
        if (!image->data) {
            std::fputs(kAllocationMessage, stderr);
            std::free(image);
            buffer->unlockBaseAddress();
            return nullptr;
        }
        image->ownsData = 1;
        std::memcpy(image->data, buffer->baseAddress(), std::min(dataSize, buffer->dataSize()));
    } else {
        image->data = buffer->baseAddress();
        image->ownsData = 0;
        image->pixelBuffer = buffer;
    }
    buffer->unlockBaseAddress();
    return image;
}

kes_image_struct* kes_image_from_sample_buffer(const platform::SampleBuffer& sample, int copy) {
    return kes_image_from_pixel_buffer(sample.imageBuffer(), copy);
}

platform::PixelBuffer* kes_image_pixel_buffer(const kes_image_struct* image) {
    return image && !image->ownsData ? image->pixelBuffer : nullptr;
}
