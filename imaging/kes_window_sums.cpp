/*
 * Supplies the filters' format check and row reader, and spreads row work over threads.
 * kes_for_rows turns a height into bands, and kes_run_bands returns only after the last band has
 * finished, so callers may capture their locals by reference.
 */
#include "imaging/kes_window_sums.h"

#include <sched.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"

bool kes_require_rgba(const kes_image_struct* image) {
    if (!image) return false;
    if (image->pixelFormat == KES_PIXEL_RGBA) return true;
    std::fputs("Wrong pixel format\n", stderr);
    return false;
}

KES_ROW_FUNCTION void kes_read_colour_sums(const kes_image_struct* image, int y, kes_window_totals* out) {
    const std::uint8_t* p = kes_row(image, y);
    int x = 0;
    for (; x + 8 <= image->width; x += 8, p += 32) {
        kes_lanes planes[4];
        kes_split_pixels(p, planes);
        planes[3] = planes[0] * planes[0] + planes[1] * planes[1] + planes[2] * planes[2];
        kes_join_totals(planes, out + x);
    }
    for (; x < image->width; ++x, p += 4) {
        std::int32_t c0 = p[0], c1 = p[1], c2 = p[2];
        out[x] = kes_window_totals{ c0, c1, c2, c0 * c0 + c1 * c1 + c2 * c2 };
    }
}

int kes_band_count(int rows, int minimumRows) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    // 1000 rows with a minimum of 128 allow 7 bands, fewer on fewer processors; too few rows for
    // one band still give 1.
    return std::clamp(rows / std::max(1, minimumRows), 1, std::max(1, processors));
}

void kes_run_bands(int count, const std::function<void(int band)>& work) {
    std::mutex mutex;
    std::condition_variable done;
    int left = count - 1;
    for (int band = 1; band < count; ++band) {
        platform::DispatchQueue::global(platform::DispatchQueue::Priority::Low).async([&, band] {
            work(band);
            // Notifying under the lock keeps the waiting caller from returning, and so destroying
            // done, while notify_one still uses it.
            std::lock_guard guard(mutex);
            if (--left == 0) done.notify_one();
        });
    }
    if (count > 0) work(0);
    std::unique_lock lock(mutex);
    // For a count of 0 left starts at -1, which passes at once.
    done.wait(lock, [&] { return left <= 0; });
}

void kes_for_rows(int height, int minimumRows, const std::function<void(int first, int end)>& rows) {
    const int count = kes_band_count(height, minimumRows);
    kes_run_bands(count, [&](int band) {
        // Each band ends where the next starts: ten rows in 3 bands become 0 .. 2, 3 .. 5 and 6 ..
        // 9.
        rows(static_cast<int>(static_cast<std::int64_t>(height) * band / count),
             static_cast<int>(static_cast<std::int64_t>(height) * (band + 1) / count));
    });
}
