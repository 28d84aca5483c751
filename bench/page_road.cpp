// The road of one page, step by step, as the application runs it: decode the photo, take the given
// corners (the saved-corner path) or detect them, warp to the Document category's paper at its
// resolution, filter as that category asks (sharpen, background whitening, levels), keep it as JPEG at
// quality 0.5 and write it as a one-page PDF. The steps are PageProcessingTask's own. Prints each step's
// wall time for the first page after a launch and a next page, the totals, the time of the warp's
// preparation (once a process, in the background from launch), the first page with that preparation
// (the page of a user who shoots before it has ended) and the process's peak resident memory.
//
//   page_road [PHOTO [x,y,x,y,x,y,x,y]] [--dpi N] [--keep DIR]
//
// Corners are top left, top right, bottom left, bottom right in photo pixels. Without a photo it takes
// the synthetic 12-megapixel photo of the page_processing benchmark, made by a child process so that its
// making does not count in the peak memory. --keep DIR keeps the photo, the JPEG, the PDF and the corners
// used (corners.txt), so that the peer script in bench/peers runs on the same input.
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchmarkRun.h"
#include "bench/SyntheticPhoto.h"
#include "imaging/PageProcessingTask.h"
#include "pdf/PDFobj.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/DocumentPreset.h"
#include "storage/DocumentStore.h"
#include "storage/Page.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSandbox.h"

namespace {

using folivan::PageProcessingTask;

struct Arguments {
    std::string photo;
    std::string corners;  // "{x, y}|..." or empty
    double dpi{ 150 };
    std::string keep;
};

// "x,y,x,y,x,y,x,y" as the page's corner string; empty when it is not eight numbers.
std::string cornerString(const std::string& text) {
    std::vector<double> numbers;
    std::stringstream fields(text);
    std::string field;
    while (std::getline(fields, field, ',')) {
        try {
            size_t used = 0;
            numbers.push_back(std::stod(field, &used));
            if (used != field.size()) return {};
        } catch (const std::exception&) {
            return {};
        }
    }
    if (numbers.size() != 8) return {};
    std::string corners;
    for (size_t i = 0; i < 8; i += 2) {
        if (!corners.empty()) corners += "|";
        corners += platform::stringFromPoint({ numbers[i], numbers[i + 1] });
    }
    return corners;
}

bool parse(int argc, char** argv, Arguments& arguments) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--dpi" || arg == "--keep") && i + 1 < argc) {
            if (arg == "--dpi") {
                arguments.dpi = std::atof(argv[++i]);
            } else {
                arguments.keep = argv[++i];
            }
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() > 2 || !(arguments.dpi > 0)) return false;
    if (!positional.empty()) arguments.photo = positional[0];
    if (positional.size() == 2) {
        arguments.corners = cornerString(positional[1]);
        if (arguments.corners.empty()) return false;
    }
    return true;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--make-photo") {
        return platform::writeFileAtomically(argv[2], folivan::bench::syntheticPhoto().jpeg) ? 0 : 1;
    }
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        std::fprintf(stderr, "usage: page_road [PHOTO [x,y,x,y,x,y,x,y]] [--dpi N] [--keep DIR]\n");
        return 2;
    }
    folivan::bench::silenceConsole();

    const std::string root = folivan::testing::makeTemporaryFolder("folivan-page-road");
    platform::Sandbox::setRoot(root);
    platform::UserDefaults::standard().reload();
    if (arguments.photo.empty()) {
        arguments.photo = root + "/photo.jpg";
        if (!folivan::testing::runProgram({ "/proc/self/exe", "--make-photo", arguments.photo })
                 .succeeded()) {
            std::printf("could not make the synthetic photo\n");
            return 1;
        }
    }
    auto store = folivan::DocumentStore::localInstance();
    platform::RunLoop::main().runUntil([&] { return store->isReady(); }, 10);

    // A page as the camera makes it in the Document category.
    auto preset = folivan::PresetBase::make<folivan::DocumentPreset>();
    auto page = store->createNewPageForDocument(store->createNewDocumentForCategory(preset->uuid()));
    page->setSelectedCropMode(preset->crop() != 0);
    page->setSelectedColorMode(preset->color());
    page->setSelectedWhitenMode(std::int16_t(preset->whiten()));
    page->setSelectedSharpenMode(preset->sharpen());
    page->setSelectedSizeWidth(preset->physicalSize().width);
    page->setSelectedSizeHeight(preset->physicalSize().height);
    page->setSelectedSizeDPI(arguments.dpi);
    page->setInitialCorners(arguments.corners);
    page->commitSilent();

    // The warp (its GL context, program and buffers) lives as long as the application, which starts
    // making it in the background once the camera is on show; the user's first page comes seconds later
    // and finds it made. So here: the road starts once the preparation has ended, and the time the
    // preparation took is shown apart (a page shot sooner waits for the rest of it).
    const auto madeFrom = std::chrono::steady_clock::now();
    PageProcessingTask::prepareTextureMapper().wait();
    const double warpMaking =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - madeFrom).count();
    std::shared_ptr<PageProcessingTask> task;
    PageProcessingTask::Choices choices;
    std::optional<PageProcessingTask::OutputSize> size;
    const std::string pdfPath = root + "/page.pdf";

    struct Step {
        const char* name;
        std::function<bool()> run;
    };
    const std::vector<Step> steps = {
        { "decode",
          [&] {
              auto bytes = platform::readFile(arguments.photo);
              choices = task->readChoices(*page);
              size = PageProcessingTask::outputSizeForPaper(choices.widthInMillimetres,
                                                            choices.heightInMillimetres, choices.dpi,
                                                            PageProcessingTask::megapixelLimit());
              if (bytes) task->takeOriginal(*bytes, choices, size);
              return bytes && task->hasWorkingImage();
          } },
        { arguments.corners.empty() ? "corners (detected)" : "corners (given)",
          [&] { return task->findCorners(choices); } },
        { "warp", [&] { return size && task->scanDocumentWithWidth(size->width, size->height); } },
        { "sharpen",
          [&] {
              if (choices.sharpen) task->sharpenImage();
              return true;
          } },
        { "whitening",
          [&] {
              if (choices.whiteningMethod != 0) task->applyWhitening(choices.whiteningMethod);
              return true;
          } },
        { "levels",
          [&] { return choices.colour || task->autoAdjustBrightnessAndContrast(choices.whiteningMethod); } },
        { "jpeg",
          [&] {
              auto image = task->pageImage();
              auto jpeg = image ? platform::JpegCodec::encode(*image, 0.5) : std::nullopt;
              return jpeg && platform::writeFileAtomically(page->processedFileURL(), *jpeg);
          } },
        { "pdf", [&] { return folivan::PDFobj::writePage(*page, pdfPath, ""); } },
    };

    // The first page after a launch meets cold caches and memory the process has not touched yet; the
    // pages a user scans after it do not, so both are shown.
    constexpr int runs = 2;
    std::vector<std::array<double, runs>> times(steps.size() + 1);
    int status = 0;
    for (int run = 0; run < runs && status == 0; ++run) {
        task = PageProcessingTask::initWithUUID(page->pageUUID());
        for (size_t i = 0; i < steps.size(); ++i) {
            const auto started = std::chrono::steady_clock::now();
            const bool done = steps[i].run();
            times[i][run] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            times.back()[run] += times[i][run];
            if (!done) {
                std::printf("%s failed\n", steps[i].name);
                status = 1;
                break;
            }
        }
    }
    std::printf("%-20s %12s %12s\n", "step (ms)", "first page", "next page");
    std::printf("%-20s %12s\n", "", "after launch");
    for (size_t i = 0; i <= steps.size(); ++i)
        std::printf("%-20s %12.1f %12.1f\n", i < steps.size() ? steps[i].name : "total", times[i][0],
                    times[i][1]);
    std::printf("%-20s %12.1f\n", "warp prepared (once)", warpMaking);
    // A page shot before the background preparation has ended waits for all of it.
    std::printf("%-20s %12.1f\n", "total with the set-up", times.back()[0] + warpMaking);
    std::printf("%-20s %12.1f\n", "peak RSS MB", peakMegabytes());
    if (size) std::printf("page %d x %d pixels at %.1f DPI\n", size->width, size->height, size->dpi);

    std::string used;
    if (const auto& corners = task->corners()) {
        for (const auto& corner :
             { corners->tlCorner(), corners->trCorner(), corners->blCorner(), corners->brCorner() }) {
            if (!corner) continue;
            if (!used.empty()) used += ",";
            used += std::to_string(corner->x()) + "," + std::to_string(corner->y());
        }
        std::printf("corners %s\n", used.c_str());
    }
    if (!arguments.keep.empty()) {
        std::error_code error;
        std::filesystem::create_directories(arguments.keep, error);
        const auto overwrite = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(arguments.photo, arguments.keep + "/photo.jpg", overwrite, error);
        std::filesystem::copy_file(page->processedFileURL(), arguments.keep + "/page.jpg", overwrite, error);
        std::filesystem::copy_file(pdfPath, arguments.keep + "/page.pdf", overwrite, error);
        platform::writeFileAtomically(arguments.keep + "/corners.txt",
                                      platform::Data(used.begin(), used.end()));
    }
    task.reset();
    page.reset();
    std::filesystem::remove_all(root);
    return status;
}
