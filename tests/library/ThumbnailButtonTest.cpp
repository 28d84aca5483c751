/*
 * Puts single thumbnail tiles, and the cloud picture and curtain views, through their public calls
 * and reads back the view tree, frames, transforms and log lines. Pictures go in from a worker
 * thread, and settle() then runs the hops queued for the main thread, so checks on the result come
 * after it. Loading is asynchronous as well: a file opens after beginOpen(), and a test pumps
 * until the image or the delegate's count appears.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "library/CloudImageView.h"
#include "library/CurtainWidget.h"
#include "platform/ui/BundleImage.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewRenderer.h"
#include "storage/DocumentStore.h"
#include "storage/UploadTarget.h"
#include "tests/library/GridFixture.h"

namespace folivan::testing {
namespace {

using platform::Rect;

// For a plain rotation b is the sine and a the cosine. atan2 answers between -180 and 180, so a
// negative angle is raised by 360: -90 reads as 270.
double degreesOf(const platform::View& view) {
    double degrees = std::atan2(view.transform().b, view.transform().a) * 180 / M_PI;
    return degrees < 0 ? degrees + 360 : degrees;
}

// Hears what the cloud image views pass on.
struct RecordingFileDelegate : CloudFileChangeProtocol {
    std::atomic<int> changed{ 0 }, deleted{ 0 }, failed{ 0 };
    void cloudFileChanged(CloudImageFile&) override { ++changed; }
    void cloudFileDeleted(CloudImageFile&) override { ++deleted; }
    void cloudFileOpenFailed(CloudImageFile&) override { ++failed; }
};

class ThumbnailButtonTest : public GridFixture {
protected:
    std::shared_ptr<ThumbnailButton> tile(double side = 100) {
        auto button = ThumbnailButton::buttonWithTag("doc");
        button->setFrame({ 0, 0, side, side });
        m_window->addSubview(button);
        return button;
    }

    // Names a path for each uuid but writes no picture there. A test that needs pixels calls
    // makeJpeg with the same name first, as the badge test does with "portrait".
    std::vector<std::shared_ptr<CloudImageFile>> files(const std::vector<std::string>& uuids) {
        std::vector<std::shared_ptr<CloudImageFile>> made;
        for (const auto& uuid : uuids) made.push_back(cloudFile(m_root + "/" + uuid + ".jpg", uuid));
        return made;
    }

    // Sets the pictures from a worker thread and lets the queued hops run.
    void setPictures(ThumbnailButton& button, const std::vector<std::shared_ptr<CloudImageFile>>& pictures) {
        offMain([&] { button.setCloudImages(pictures); });
        settle();
    }
};

TEST_F(ThumbnailButtonTest, StackFansFivePicturesFirstOnTop) {
    auto button = tile();
    setPictures(*button, files({ "a", "b", "c", "d", "e" }));
    auto views = button->images();
    ASSERT_EQ(views.size(), 5u);
    // Odd positions turn by 2.7 degrees times the index, even ones from 2 on by 180 minus that: 3
    // * 2.7 = 8.1, and 180 - 4 * 2.7 = 169.2.
    const double expected[] = { 0, 2.7, 174.6, 8.1, 169.2 };
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(degreesOf(*views[i]), expected[i], 0.01) << i;
    EXPECT_EQ(button->imageParent()->subviews().back(), views[0]);
    EXPECT_EQ(button->imageParent()->subviews().front(), views[4]);
    EXPECT_FALSE(button->spinner()->isAnimating());
}

TEST_F(ThumbnailButtonTest, SameFilesChangeNothingAndMovedFilesKeepTheirViews) {
    auto button = tile();
    setPictures(*button, files({ "a", "b" }));
    auto before = button->images();
    // The spinner serves as a marker. It stands still once new pictures are set, so finding it
    // running after the same uuids are set again means the call left the tile alone.
    button->spinner()->startAnimating();
    setPictures(*button, files({ "a", "b" }));
    EXPECT_EQ(button->images(), before);
    EXPECT_TRUE(button->spinner()->isAnimating());

    // "a" moves from index 0 to 1, so its view is kept and turned to 2.7 degrees, while the view
    // of "b" leaves. The log counts positions from one and names the old file first: index 0 goes
    // from "a" to "c".
    setPictures(*button, files({ "c", "a" }));
    auto after = button->images();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1], before[0]);
    EXPECT_NEAR(degreesOf(*after[1]), 2.7, 0.01);
    EXPECT_EQ(before[1]->superview(), nullptr);
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("thumbnail for position 1 changed: a, c"));

    setPictures(*button, {});
    EXPECT_TRUE(button->imageParent()->subviews().empty());
}

TEST_F(ThumbnailButtonTest, PictureSourcesBecomeFilesOnlyWhereTheTileIsShown) {
    auto record = ThumbnailButton::recordWithTag("doc");
    const std::vector<ThumbnailButton::PictureSource> sources{ { "p1", 0, false }, { "p2", 3, false } };
    // Starts with one null entry, so the empty check passes only if the call's answer replaced it.
    std::vector<std::shared_ptr<CloudImageFile>> answered{ nullptr };
    offMain([&] { answered = record->setPictureSources(sources); });
    EXPECT_TRUE(answered.empty()) << "a record has nothing to open";
    EXPECT_TRUE(record->cloudImageFiles().empty());

    // Entering the window turns the stored sources into files and answers them for the caller to
    // open. The local name is the uuid followed by "_thumbnail.jpg".
    auto opened = record->enterWindow();
    settle();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0]->pageUUID(), "p1");
    EXPECT_EQ(opened[1]->pageOrientation(), 3);
    EXPECT_EQ(opened[1]->internal()->fileURL(), DocumentStore::localURLFor("p2_thumbnail.jpg"));
    auto views = record->images();
    ASSERT_EQ(views.size(), 2u);

    // Shown, the same sources keep the picture views and answer the files still to open.
    offMain([&] { answered = record->setPictureSources(sources); });
    settle();
    EXPECT_EQ(answered.size(), 2u);
    EXPECT_EQ(record->images(), views);

    // Files given directly take the place of the sources.
    record->leaveWindow();
    offMain([&] { record->setCloudImages(files({ "x" })); });
    opened = record->enterWindow();
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->pageUUID(), "x");
}

TEST_F(ThumbnailButtonTest, PageCountCircleReusesItsLabel) {
    auto button = tile();
    offMain([&] { button->setPageCountCircleValue(2); });
    EXPECT_EQ(button->pageCountCircleValue(), 2);
    // The circle's image view and then its label, on top.
    auto* label = dynamic_cast<platform::Label*>(button->subviews().back().get());
    ASSERT_NE(label, nullptr);
    // A new count has to rewrite the existing label: the raw pointer taken above is good only
    // while the button keeps that label.
    button->setPageCountCircleValue(7);
    EXPECT_EQ(label->text(), "7");
    EXPECT_EQ(button->subviews().back().get(), label);
    // Both counts take the circle away and read back as 0, even the 1. Setting 3 first makes sure
    // there is a circle to remove.
    for (int gone : { 1, 0 }) {
        button->setPageCountCircleValue(3);
        button->setPageCountCircleValue(gone);
        EXPECT_EQ(button->pageCountCircleValue(), 0);
        for (const auto& view : button->subviews())
            EXPECT_NE(view->View::tag(), ThumbnailButton::pageCountCircleTag);
    }
}

TEST_F(ThumbnailButtonTest, BadgesRunLeftFromThePictureCorner) {
    // In a tile of side 100 this picture fits at full height and 75 wide, from x 12.5 to 87.5. The
    // badge frames are measured from those edges, so the image must have loaded first.
    makeJpeg("portrait", 75, 100, 200, 200, 200);
    auto button = tile();
    auto picture = files({ "portrait" });
    setPictures(*button, picture);
    picture[0]->beginOpen();
    ASSERT_TRUE(pump([&] { return button->images()[0]->image() != nullptr; }));
    settle();

    auto dropbox = UploadTarget::initWithName("Dropbox", { "/a" }, UploadTypeDropbox);
    auto again = UploadTarget::initWithName("Dropbox", { "/b" }, UploadTypeDropbox);
    auto webdav = UploadTarget::initWithName("Server", { "/c" }, UploadTypeWebDAV);
    webdav->setRecommendedIcon(1);
    offMain([&] {
        button->setCloudBadge(true);
        button->setServicesFromUploadTargets({ dropbox, again, webdav });
    });
    // The delete button starts 15 points left of and above the picture's corner: 12.5 - 15 = -2.5.
    // The cloud badge ends at its right edge, 87.5 - 20 = 67.5, and the icons follow 20 points
    // apart, one for the two targets that share a name and type.
    EXPECT_EQ(button->deleteButton()->frame(), Rect(-2.5, -15, 50, 50));
    EXPECT_EQ(button->cloudBadgeView()->frame(), Rect(67.5, 80, 20, 20));
    auto icons = button->serviceIcons();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0]->frame(), Rect(47.5, 80, 20, 20));
    EXPECT_EQ(icons[1]->frame(), Rect(27.5, 80, 20, 20));
    EXPECT_EQ(icons[1]->image(), platform::BundleImage::named("webdav-icon-gray"));

    offMain([&] { button->setServicesFromUploadTargets({ webdav }); });
    EXPECT_EQ(button->serviceIcons().size(), 1u);
    EXPECT_EQ(icons[0]->superview(), nullptr);
}

TEST_F(ThumbnailButtonTest, ScaleAndEditMode) {
    auto button = tile();
    auto shake =
        std::make_shared<const platform::BasicAnimation>(platform::BasicAnimation{ "transform.rotation" });
    // The animation itself switches edit mode: one turns it on, null turns it off. The shake runs
    // on the picture stack's layer, not on the tile, whose own transform carries the scale.
    offMain([&] { button->setEditAnim(shake); });
    EXPECT_TRUE(button->inEditMode());
    EXPECT_FALSE(button->deleteButton()->isHidden());
    EXPECT_NE(button->imageParent()->layer().animationForKey("EditShake"), nullptr);
    EXPECT_EQ(button->gestureRecognizers().size(), 1u);

    button->setScale(0.75f, true);
    EXPECT_TRUE(button->deleteButton()->isHidden());
    EXPECT_EQ(button->transform(), platform::AffineTransform::scale(0.75, 0.75));
    button->setScale(1.0f, false);
    EXPECT_FALSE(button->deleteButton()->isHidden());
    // The current scale again: only the delete button follows.
    button->setScale(1.0f, false);
    EXPECT_TRUE(button->transform().isIdentity());

    button->setEditAnim(nullptr);
    EXPECT_TRUE(button->deleteButton()->isHidden());
    EXPECT_EQ(button->imageParent()->layer().animationForKey("EditShake"), nullptr);
    EXPECT_TRUE(button->gestureRecognizers().empty());
}

TEST_F(ThumbnailButtonTest, TitleAndSearchState) {
    auto button = tile();
    offMain([&] { button->setTitle("Receipts"); });
    EXPECT_EQ(button->titleLabel()->text(), "Receipts");
    EXPECT_FALSE(button->titleLabel()->isHidden());
    // The title starts 8 points below the tile, 100 + 8 = 108, outside its bounds.
    EXPECT_EQ(button->titleLabel()->frame(), Rect(0, 108, 100, 20));
    EXPECT_EQ(button->titleLabel()->layer().shadowOpacity(), 0);
    button->setTitle("");
    EXPECT_TRUE(button->titleLabel()->isHidden());
    offMain([&] { button->setSearchState(1); });
    EXPECT_EQ(button->alpha(), 0.5);
    button->setSearchState(2);
    EXPECT_EQ(button->alpha(), 1.0);
}

TEST_F(ThumbnailButtonTest, TapsNeedATag) {
    auto grid = makeGrid();
    auto withTag = ThumbnailButton::buttonWithTag("doc");
    auto without = ThumbnailButton::buttonWithTag("");
    // Both tiles get the same two taps, so a single "doc" in each list shows that the empty tag
    // was dropped on the way through the grid.
    for (const auto& button : { withTag, without }) {
        button->setDelegate(std::static_pointer_cast<ThumbnailButtonProtocol>(grid));
        button->sendActionsForControlEvents(platform::TouchUpInside);
        button->deleteButton()->sendActionsForControlEvents(platform::TouchUpInside);
    }
    EXPECT_EQ(m_delegate->clicked, std::vector<std::string>{ "doc" });
    EXPECT_EQ(m_delegate->deleteClicked, std::vector<std::string>{ "doc" });
}

TEST_F(ThumbnailButtonTest, AllPicturesDeletedShowsTheStaticPicture) {
    auto button = tile();
    auto pictures = files({ "a", "b" });
    setPictures(*button, pictures);
    // Taken before the deletions, because images() shrinks as files go and the second view must
    // still be reachable by its index.
    auto views = button->images();
    offMain([&] { views[0]->cloudFileDeleted(*pictures[0]); });
    EXPECT_EQ(button->imageParent()->subviews().size(), 1u);
    EXPECT_EQ(button->staticImageView(), nullptr);
    offMain([&] { views[1]->cloudFileDeleted(*pictures[1]); });
    EXPECT_TRUE(button->imageParent()->subviews().empty());
    EXPECT_TRUE(button->images().empty());
    ASSERT_NE(button->staticImageView(), nullptr);
    EXPECT_EQ(button->staticImageView()->image(), platform::BundleImage::named("deleteButton.png"));
    EXPECT_TRUE(platform::ConsoleCapture::hasLineContaining("all failed to open"));
}

TEST_F(ThumbnailButtonTest, CloudViewShadowFollowsTheFittedPicture) {
    struct Case {
        int width, height;
        Rect shadow;
    };
    // The shadow covers the fitted picture, not the square view: 100 by 200 shrinks to 50 by 100,
    // which leaves (100 - 50) / 2 = 25 points on either side.
    for (Case c : { Case{ 100, 200, { 25, 0, 50, 100 } }, Case{ 200, 100, { 0, 25, 100, 50 } } }) {
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        auto file = cloudFile(makeJpeg(name, c.width, c.height, 90, 120, 200), name);
        auto view = CloudImageView::initWithCloudImage(file);
        auto heard = std::make_shared<RecordingFileDelegate>();
        view->setDelegate(heard);
        view->setFrame({ 0, 0, 100, 100 });
        EXPECT_TRUE(view->spinner()->isAnimating());
        file->beginOpen();
        ASSERT_TRUE(pump([&] { return heard->changed.load() == 1; })) << name;
        EXPECT_EQ(view->layer().shadowPath(), c.shadow) << name;
        EXPECT_EQ(view->contentMode(), platform::ContentMode::ScaleAspectFit);
        EXPECT_FALSE(view->spinner()->isAnimating());
        view->setImage(nullptr);
        EXPECT_TRUE(view->spinner()->isAnimating());
    }
}

TEST_F(ThumbnailButtonTest, ReplacedFileReachesNobody) {
    auto first = cloudFile(makeJpeg("first", 40, 40, 10, 10, 10), "first");
    auto second = cloudFile(m_root + "/missing.jpg", "second");
    auto view = CloudImageView::initWithCloudImage(first);
    auto heard = std::make_shared<RecordingFileDelegate>();
    view->setDelegate(heard);
    view->setCloudImage(second);
    EXPECT_EQ(first->delegate(), nullptr);
    // Acts out messages already on their way when the file was replaced. Clearing the old file's
    // delegate cannot stop those, so the view has to check who is calling.
    view->cloudFileChanged(*first);
    view->cloudFileDeleted(*first);
    first->beginOpen();
    second->beginOpen();
    // The second file has nothing at its path and is opened last. Waiting for its failure, then
    // settling, gives a stray report from the first time to arrive.
    ASSERT_TRUE(pump([&] { return heard->failed.load() == 1; }));
    settle();
    EXPECT_EQ(heard->changed.load(), 0);
    EXPECT_EQ(heard->deleted.load(), 0);
    EXPECT_EQ(view->imgUUID(), "second");
}

TEST_F(ThumbnailButtonTest, CurtainShowsItsOwnEnd) {
    // A picture whose top half is red and bottom half blue, taller than the curtain.
    auto picture = platform::BitmapContext::render(40, 80, [](platform::BitmapContext& context) {
        // Circles 440 across have a nearly straight edge over a picture 40 wide. They touch at y
        // 40 in the middle column, and 20 points to the side the edge has bent away by less than
        // one point.
        context.fillEllipse({ -200, -400, 440, 440 }, { 1, 0, 0, 1 });
        context.fillEllipse({ -200, 40, 440, 440 }, { 0, 0, 1, 1 });
    });
    struct Case {
        platform::ContentMode mode;
        bool red;
        unsigned margin;
    };
    // Top shows the first 20 rows of the picture, Bottom the last 20. Center is expected to give
    // the same colour and margin as Bottom.
    for (Case c : { Case{ platform::ContentMode::Top, true, platform::View::FlexibleBottomMargin },
                    Case{ platform::ContentMode::Bottom, false, platform::View::FlexibleTopMargin },
                    Case{ platform::ContentMode::Center, false, platform::View::FlexibleTopMargin } }) {
        auto curtain = std::make_shared<CurtainWidget>();
        curtain->setImage(picture);
        curtain->setContentMode(c.mode);
        curtain->setFrame({ 0, 0, 40, 20 });
        curtain->layoutSubviews();
        EXPECT_EQ(curtain->autoresizingMask(), platform::View::FlexibleWidth | c.margin);
        EXPECT_TRUE(curtain->clipsToBounds());
        auto shown = platform::ViewRenderer::render(*curtain, 1.0);
        // The middle of the 40 by 20 view: row 10, column 20, at four bytes a pixel, with red in
        // byte 0 and blue in byte 2.
        const std::uint8_t* pixel = shown->bitmap().row(10) + 4 * 20;
        EXPECT_EQ(pixel[0] > 200, c.red) << static_cast<int>(c.mode);
        EXPECT_EQ(pixel[2] > 200, !c.red) << static_cast<int>(c.mode);
    }
}

}  // namespace
}  // namespace folivan::testing
