/*
 * Checks what becomes of a picture that passes through the crop editor: confirmed, abandoned, or
 * added to a document already begun. The shared ImageImport holds the editor's state and the last
 * document's identifier, while the picker holds the question asked after the shot. The preset
 * carries one automatic target, so the number of a document's destinations tells whether it has
 * been finished: none while the question is open, one after the new document choice.
 */
#include <gtest/gtest.h>

#include "capture/ImageImport.h"
#include "capture/PostScanDialog.h"
#include "capture/PostScanDialogTable.h"
#include "imaging/SavedCorners.h"
#include "platform/foundation/RunLoop.h"
#include "storage/Document.h"
#include "storage/MiscPreset.h"
#include "storage/Page.h"
#include "storage/UploadTarget.h"
#include "tests/capture/CameraFixture.h"

namespace folivan {
namespace {

// The camera's manual crop end to end: a picture in a category that crops by hand goes through the
// import's crop editor and becomes a page there, and the camera asks what comes next.
class CameraManualCropTest : public testing::CameraFixture {
protected:
    // The screen comes first because showCamera creates m_picker, and the target is in place
    // before the preset becomes current.
    void SetUp() override {
        CameraFixture::SetUp();
        showCamera();
        m_misc->setAutomaticTarget(UploadTarget::initWithName("Dropbox", { "/Scans" }, 2));
        m_picker->setCurrentPreset(m_misc);
        settle();
    }

    // Presses whatever the top screen has on its right, so the editor must be showing when this is
    // called.
    void tapRightButton() {
        auto item = m_navigation->topViewController()->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(item);
        item->tap();
        settle(0.5);
    }

    void choose(void (PostScanDialogTable::*touched)()) {
        ASSERT_TRUE(m_picker->postScanDialog());
        (*m_picker->postScanDialog()->dialog().*touched)();
        settle(0.5);
    }

    // A missing document and one without a target list both count as 0, so check that the document
    // exists before relying on a zero.
    static size_t destinations(const std::shared_ptr<Document>& document) {
        auto targets = document ? document->getUploadTargets() : std::nullopt;
        return targets ? targets->size() : 0;
    }

    std::shared_ptr<PresetBase> m_misc{ PresetBase::make<MiscPreset>() };
};

TEST_F(CameraManualCropTest, APageIsMadeWithTheEditorsCornersAndNewDocumentFinishesIt) {
    shootIntoTheEditor();
    auto import = ImageImport::instance();
    EXPECT_EQ(import->homeController(), m_picker);
    EXPECT_EQ(m_navigation->topViewController()->navigationItem().rightBarButtonItem()->title(), "Next");
    // The question already exists while the editor is still open; confirming the crop must leave
    // it in place.
    ASSERT_TRUE(m_picker->postScanDialog());
    auto corners = import->previewFrame()->corners();
    const int W = static_cast<int>(import->chosenImage()->size().width);
    EXPECT_EQ(W, 480);
    // The editor's corners are in the lying picture's coordinates and are turned upright here:
    // with W = 480, a bottom-left of (100, 400) becomes {80, 100}.
    auto point = [W](const Npoint& p) {
        return "{" + std::to_string(W - p.y()) + ", " + std::to_string(p.x()) + "}";
    };
    // After the quarter turn, bottom-left, top-left, bottom-right and top-right become the upright
    // page's top-left, top-right, bottom-left and bottom-right.
    const std::string expected = point(*corners->blCorner()) + "|" + point(*corners->tlCorner()) + "|" +
                                 point(*corners->brCorner()) + "|" + point(*corners->trCorner());
    tapRightButton();
    EXPECT_EQ(m_navigation->topViewController(), m_picker);
    ASSERT_TRUE(m_picker->postScanDialog());
    auto document = m_store->documentForUUID(import->getLastUUID());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->categoryUUID(), MiscPreset::classUuid);
    ASSERT_EQ(document->pages().size(), 1u);
    EXPECT_EQ(document->pages().front()->initialCorners(), expected);
    auto points = SavedCorners::parse(expected);
    ASSERT_TRUE(points);
    EXPECT_NEAR((*points)[0].x, 80, 8);
    EXPECT_NEAR((*points)[3].y, 540, 8);
    EXPECT_EQ(destinations(document), 0u);
    choose(&PostScanDialogTable::newDocTouched);
    // The document is fetched from the store again, so the check sees what was saved after the
    // choice.
    EXPECT_EQ(destinations(m_store->documentForUUID(document->documentUUID())), 1u);
    EXPECT_EQ(m_store->documentList().size(), 1u);
}

TEST_F(CameraManualCropTest, BackingOutOfTheEditorWithdrawsTheQuestionAndSavesNothing) {
    shootIntoTheEditor();
    ASSERT_TRUE(m_picker->postScanDialog());
    // Leaves the editor without confirming. The question was made with the shot, so it has to be
    // taken back as well.
    m_navigation->popViewController(false);
    settle(0.5);
    EXPECT_FALSE(m_picker->postScanDialog());
    EXPECT_TRUE(m_picker->shootButton()->isEnabled());
    EXPECT_TRUE(m_store->documentList().empty());
}

TEST_F(CameraManualCropTest, InAMultipageRunDoneAddsTheNextPictureToTheDocument) {
    shootIntoTheEditor();
    tapRightButton();
    // Kept now, because the next shootIntoTheEditor resets the import.
    const std::string first = ImageImport::instance()->getLastUUID();
    choose(&PostScanDialogTable::addPageTouched);
    EXPECT_EQ(m_picker->multipageCount(), 1);
    shootIntoTheEditor();
    EXPECT_EQ(m_navigation->topViewController()->navigationItem().rightBarButtonItem()->title(), "Done");
    tapRightButton();
    EXPECT_EQ(m_navigation->topViewController(), m_picker);
    auto document = m_store->documentForUUID(first);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pages().size(), 2u);
    EXPECT_EQ(m_store->documentList().size(), 1u);
    // The question may or may not be open after Done; either way the document must end with its
    // one destination.
    if (m_picker->postScanDialog()) choose(&PostScanDialogTable::newDocTouched);
    EXPECT_EQ(destinations(m_store->documentForUUID(first)), 1u);
}

}  // namespace
}  // namespace folivan
