/*
 * Checks how an image file is opened, decoded, encoded, saved and moved, and how pictures are
 * rotated. Opens and saves report through the delegate, so a test starts one, runs the main loop
 * with waitFor() until its Recorder has counted the callback, and then looks at the file.
 * savedFile() writes through one wrapper and returns another, so the returned one has to read its
 * picture from disk. Console capture starts at set-up and supplies the log lines that the failure
 * tests look for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/JpegCodec.h"
#include "storage/CloudImageFile.h"
#include "storage/ThumbOpenOperation.h"
#include "tests/support/Require.h"
#include "tests/support/TestSandbox.h"

using folivan::CloudImageFile;
using folivan::ThumbOpenOperation;
using folivan::testing::require;
using platform::RunLoop;

namespace {

// Counts delegate calls by kind. The counters are atomic, so a call on one thread and a waiting
// condition on another can use them together.
struct Recorder : folivan::CloudFileChangeProtocol {
    std::atomic<int> changed{ 0 }, deleted{ 0 }, openFailed{ 0 }, saveFailed{ 0 }, saveSuccess{ 0 };
    void cloudFileChanged(CloudImageFile&) override { ++changed; }
    void cloudFileDeleted(CloudImageFile&) override { ++deleted; }
    void cloudFileOpenFailed(CloudImageFile&) override { ++openFailed; }
    void cloudFileSaveFailed(CloudImageFile&) override { ++saveFailed; }
    void cloudFileSaveSuccess(CloudImageFile&) override { ++saveSuccess; }
};

// An opaque picture whose pixel (x, y) is colour(x, y).
std::shared_ptr<platform::Image> picture(int width, int height,
                                         const std::function<std::array<uint8_t, 3>(int, int)>& colour) {
    auto bitmap = platform::Bitmap::allocate(width, height, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto c = colour(x, y);
            // The row offset uses bytesPerRow(), which may be larger than 4 x width when rows are
            // padded.
            uint8_t* p = bitmap.mutablePixels() + static_cast<size_t>(y) * bitmap.bytesPerRow() +
                         4 * static_cast<size_t>(x);
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    }
    return std::make_shared<platform::Image>(bitmap);
}

// Points at the four bytes of one pixel, red, green, blue and alpha in that order. Use the pointer
// only while the image lives.
const uint8_t* pixel(const platform::Image& image, int x, int y) {
    return image.bitmap().row(y) + 4 * static_cast<size_t>(x);
}

// Gives up after five seconds and returns false. It keeps the main loop turning meanwhile, which a
// plain blocking wait would not do for callbacks that come through that loop.
bool waitFor(const std::function<bool()>& condition) { return RunLoop::main().runUntil(condition, 5); }

class CloudImageFileTest : public folivan::testing::TestSandbox {
protected:
    void SetUp() override {
        TestSandbox::SetUp();
        platform::ConsoleCapture::start();
        recorder = std::make_shared<Recorder>();
    }
    // Making a wrapper neither needs nor creates the file, so tests also use this for names that
    // are not on disk.
    std::shared_ptr<CloudImageFile> fileAt(const std::string& name) {
        auto file = CloudImageFile::initWithFileURL(platform::Sandbox::documentsPath() + "/" + name);
        file->setDelegate(recorder);
        return file;
    }
    // A fresh wrapper, reporting to the test's recorder, over a file that another wrapper saved.
    std::shared_ptr<CloudImageFile> savedFile(const std::string& name) {
        auto saver = CloudImageFile::initWithFileURL(platform::Sandbox::documentsPath() + "/" + name);
        // A separate recorder takes the save's callbacks, so the counts of the test's own recorder
        // still start at zero when the file is returned.
        auto saveRecorder = std::make_shared<Recorder>();
        saver->setDelegate(saveRecorder);
        // The quality goes before the image, because setting an image with no quality falls back
        // to 0.8.
        saver->setQuality(0.9f);
        // Red rises by 15 a column and reaches 225 at x 15, so it fits in a byte.
        saver->setImage(picture(16, 8, [](int x, int) {
            return std::array<uint8_t, 3>{ uint8_t(x * 15), 100, 200 };
        }));
        saver->forceSave(platform::FileDocument::SaveOperation::ForCreating);
        // The save has to end before this function does, since the wrapper that returns next reads
        // the finished file and the saver goes out of scope.
        require(waitFor([&] { return saveRecorder->saveSuccess == 1; }), "the file was not saved");
        return fileAt(name);
    }
    std::shared_ptr<Recorder> recorder;
};

TEST_F(CloudImageFileTest, SavedImageOpensOnceAndDecodesAgain) {
    auto file = savedFile("a.jpg");
    file->beginOpen();
    // The second call comes while the first open is still pending and must not lead to a second
    // report.
    file->beginOpen();
    ASSERT_TRUE(waitFor([&] { return recorder->changed == 1; }));
    // The condition never holds, so the loop runs for the full 0.05 seconds and a late second
    // callback gets the chance to show up in the counts.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(recorder->changed, 1);
    EXPECT_EQ(recorder->openFailed, 0);
    auto image = file->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 16);
    EXPECT_EQ(image->size().height, 8);
}

TEST_F(CloudImageFileTest, UnreadableFileFailsTheOpen) {
    auto file = fileAt("missing.jpg");
    file->beginOpen();
    ASSERT_TRUE(waitFor([&] { return recorder->openFailed == 1; }));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("File data read failed"));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("FAILED TO OPEN FILE: "));
    EXPECT_FALSE(file->image());
    EXPECT_EQ(recorder->changed, 0);
}

TEST_F(CloudImageFileTest, UndecodableBytesReportAnOpenFailure) {
    std::string path = platform::Sandbox::documentsPath() + "/junk.jpg";
    // The bytes begin like a JPEG but hold no picture. Reading them succeeds, so the open counts
    // as a change; the decoding failure is checked after image() has been asked for.
    platform::writeFileAtomically(path, { 0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3 });
    auto file = fileAt("junk.jpg");
    file->beginOpen();
    ASSERT_TRUE(waitFor([&] { return recorder->changed == 1; }));
    EXPECT_FALSE(file->image());
    EXPECT_EQ(recorder->openFailed, 1);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Opening image failed: "));
}

TEST_F(CloudImageFileTest, QualityUnsetEncodesAtPointEight) {
    auto file = fileAt("q.jpg");
    // No quality is set first, so the encoding takes 0.8 and the file then gives that as its
    // quality.
    file->setImage(picture(8, 8, [](int, int) { return std::array<uint8_t, 3>{ 10, 20, 30 }; }));
    EXPECT_FLOAT_EQ(file->quality(), 0.8f);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Quality not set"));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("image set: q.jpg, 0.80: "));
    ASSERT_TRUE(file->data());
    EXPECT_FALSE(file->data()->empty());
}

TEST_F(CloudImageFileTest, SaveWithoutBytesWritesNothingAndFails) {
    auto file = fileAt("empty.jpg");
    file->forceSave(platform::FileDocument::SaveOperation::ForCreating);
    ASSERT_TRUE(waitFor([&] { return recorder->saveFailed == 1; }));
    // The first save had no image at all, this one follows an explicit null; both must report a
    // failure and leave no file behind.
    file->setImage(nullptr);
    file->forceSave(platform::FileDocument::SaveOperation::ForCreating);
    ASSERT_TRUE(waitFor([&] { return recorder->saveFailed == 2; }));
    EXPECT_FALSE(platform::fileExists(platform::Sandbox::documentsPath() + "/empty.jpg"));
    EXPECT_TRUE(
        platform::ConsoleCapture::hasLineContaining("contentsForFile: empty.jpg: DATA ALREADY RELEASED"));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("FAILED TO SAVE file: empty.jpg"));
}

// A picture on screen holds its file open while pages rewrite the file through wrappers of their own (a
// processed page, a turned one): the open file shows each new picture.
TEST_F(CloudImageFileTest, AnOpenFileShowsWhatAnotherWrapperWritesToIt) {
    auto shown = savedFile("t.jpg");
    shown->beginOpen();
    ASSERT_TRUE(waitFor([&] { return recorder->changed == 1; }));
    // The widths differ from the saved 16 and from each other, so the width alone tells which
    // picture the open file shows.
    for (int width : { 8, 24 }) {
        auto writer = CloudImageFile::initWithFileURL(platform::Sandbox::documentsPath() + "/t.jpg");
        auto writes = std::make_shared<Recorder>();
        writer->setDelegate(writes);
        writer->setQuality(0.9f);
        writer->setImage(picture(width, 8, [](int, int) { return std::array<uint8_t, 3>{ 10, 200, 30 }; }));
        writer->forceSave(platform::FileDocument::SaveOperation::ForOverwriting);
        ASSERT_TRUE(waitFor([&] { return writes->saveSuccess == 1; }));
        // The writer's success does not mean that the open file has taken the news yet, so image()
        // is asked again until the new width appears.
        ASSERT_TRUE(waitFor([&] {
            auto image = shown->image();
            return image && image->size().width == width;
        })) << "the open file still shows the picture before the write of width "
            << width;
    }
    // One change comes from the open and one from each of the two writes.
    EXPECT_EQ(recorder->changed, 3);
    // Its own write is no news to it.
    auto saves = std::make_shared<Recorder>();
    // A new recorder starts at zero, so any change it counts would come from the file's own save.
    shown->setDelegate(saves);
    shown->forceSave(platform::FileDocument::SaveOperation::ForOverwriting);
    ASSERT_TRUE(waitFor([&] { return saves->saveSuccess == 1; }));
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(saves->changed, 0);
}

TEST_F(CloudImageFileTest, MoveToAPurgeNameIsOneDeletion) {
    auto file = savedFile("p.jpg");
    file->beginOpen();
    ASSERT_TRUE(waitFor([&] { return recorder->changed == 1; }));
    std::string path = platform::Sandbox::documentsPath() + "/p.jpg";
    // A move to an ordinary name is no deletion, but the wrapper has to follow it: the next move
    // names elsewhere.jpg as its source and must still reach this file.
    platform::FileDocument::presentedItemMoved(path, platform::Sandbox::documentsPath() + "/elsewhere.jpg");
    EXPECT_EQ(recorder->deleted, 0);
    // The purg- prefix of the new name is what turns this move into a deletion.
    platform::FileDocument::presentedItemMoved(platform::Sandbox::documentsPath() + "/elsewhere.jpg",
                                               platform::Sandbox::documentsPath() + "/purg-p.jpg");
    EXPECT_EQ(recorder->deleted, 1);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("Item was deleted: purg-p.jpg"));
}

TEST_F(CloudImageFileTest, OpenOperationsAlwaysFinish) {
    platform::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);

    auto opened = savedFile("o.jpg");
    auto normal = opened->openOperation();
    EXPECT_EQ(opened->openOperation(), normal) << "one pending operation per file";
    queue.addOperation(normal);

    auto cancelledFile = savedFile("c.jpg");
    auto cancelled = cancelledFile->openOperation();
    // It is cancelled before it is queued and still has to run through the queue and finish, or
    // the operation count would never come down to zero.
    cancelled->cancel();
    queue.addOperation(cancelled);

    std::shared_ptr<ThumbOpenOperation> orphan;
    {
        // The test's own reference to the file ends with this block, before the operation is
        // queued. The operation must finish all the same, and the count of changes at the end
        // leaves no room for a report from it.
        auto gone = savedFile("g.jpg");
        orphan = gone->openOperation();
    }
    queue.addOperation(orphan);

    auto alreadyOpen = savedFile("a.jpg");
    alreadyOpen->beginOpen();
    // This waits for the bytes and not for a count, because the queued open of o.jpg reports to
    // the same recorder and may raise it at any moment.
    ASSERT_TRUE(waitFor([&] { return alreadyOpen->data() && !alreadyOpen->data()->empty(); }));
    queue.addOperation(alreadyOpen->openOperation());

    ASSERT_TRUE(waitFor([&] { return queue.operationCount() == 0; }));
    EXPECT_TRUE(normal->isFinished());
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_FALSE(cancelledFile->isOpening()) << "a cancelled operation opens nothing";
    EXPECT_TRUE(orphan->isFinished());
    // The opened file once, the already-open file by its open and again through its operation.
    EXPECT_EQ(recorder->changed, 3);
}

TEST(CloudImageFileRotation, QuarterHalfAndEighthTurns) {
    // Red at the top-left, green at the top-right, blue at the bottom-left, white elsewhere.
    auto image = picture(200, 100, [](int x, int y) {
        if (x < 10 && y < 10) return std::array<uint8_t, 3>{ 255, 0, 0 };
        if (x >= 190 && y < 10) return std::array<uint8_t, 3>{ 0, 255, 0 };
        if (x < 10 && y >= 90) return std::array<uint8_t, 3>{ 0, 0, 255 };
        return std::array<uint8_t, 3>{ 255, 255, 255 };
    });
    // Positive angles turn clockwise, and a quarter turn swaps the sides: 200 x 100 becomes 100 x
    // 200.
    auto quarter = CloudImageFile::rotateUIImage(image, 90);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->bitmap().width(), 100);
    EXPECT_EQ(quarter->bitmap().height(), 200);
    EXPECT_EQ(pixel(*quarter, 97, 2)[0], 255) << "the top-left corner turns to the top-right";
    EXPECT_EQ(pixel(*quarter, 2, 2)[2], 255) << "the bottom-left corner turns to the top-left";
    EXPECT_EQ(pixel(*quarter, 97, 197)[1], 255) << "the top-right corner turns to the bottom-right";

    auto half = CloudImageFile::rotateUIImage(image, 180);
    EXPECT_EQ(half->bitmap().width(), 200);
    EXPECT_EQ(pixel(*half, 197, 97)[0], 255);
    EXPECT_EQ(pixel(*half, 2, 97)[1], 255);

    // The canvas grows to hold the whole turned picture: (200 + 100) x 0.7071 is about 212.1 both
    // ways, which gives 212 whole pixels. The middle is then at 106.
    auto eighth = CloudImageFile::rotateUIImage(image, 45);
    EXPECT_EQ(eighth->bitmap().width(), 212);
    EXPECT_EQ(eighth->bitmap().height(), 212);
    EXPECT_EQ(pixel(*eighth, 0, 0)[3], 0) << "corners the picture does not cover are transparent";
    EXPECT_EQ(pixel(*eighth, 106, 106)[3], 255);

    auto none = CloudImageFile::rotateUIImage(nullptr, 90);
    EXPECT_FALSE(none);
}

}  // namespace
