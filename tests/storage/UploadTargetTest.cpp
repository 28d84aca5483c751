#include "storage/UploadTarget.h"

#include <gtest/gtest.h>

#include "storage/UploadTargetManager.h"

using folivan::UploadTarget;
using folivan::UploadTargetManager;
using platform::Array;
using platform::Dictionary;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::Value;

namespace {

TEST(UploadTargetTest, ArchiveRoundTripKeepsEveryField) {
    auto target = UploadTarget::initWithName("Manual Dropbox", { "/Scans", "extra" }, 2);
    target->setTags(std::vector<std::string> { "work", "tax" });
    target->setUploadPaths(Array { "/Scans/doc.pdf" });
    target->setIsUploaded(true);
    target->setIsFailed(true);
    target->setRecommendedIcon(1);

    auto back = KeyedUnarchiver::unarchive<UploadTarget>(KeyedArchiver::archivedData(target));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "Manual Dropbox");
    EXPECT_EQ(back->paths(), (std::vector<std::string> { "/Scans", "extra" }));
    EXPECT_EQ(back->uploadType(), 2);
    EXPECT_EQ(back->tags(), (std::vector<std::string> { "work", "tax" }));
    EXPECT_EQ(back->uploadPaths(), (Array { "/Scans/doc.pdf" }));
    EXPECT_TRUE(back->isUploaded());
    EXPECT_TRUE(back->isFailed());
    EXPECT_EQ(back->recommendedIcon(), 1);
}

TEST(UploadTargetTest, ArchiveUsesTheStoredKeys) {
    Value encoded = KeyedArchiver::encoded(*UploadTarget::initWithName("Webdav", { "/a" }, 4));
    for (const char* key : { "uploadTarget.name", "uploadTarget.paths", "uploadTarget.uploadType",
                             "uploadTarget.isUploaded", "uploadTarget.isFailed", "uploadTarget.recommendedIcon" })
        EXPECT_FALSE(encoded[key].isNull()) << key;
    EXPECT_TRUE(encoded["uploadTarget.tags"].isNull());
}

TEST(UploadTargetTest, MissingKeysAndWrongTypesReadAsAbsent) {
    auto empty = KeyedUnarchiver::decoded<UploadTarget>(Value(Dictionary { { "$class", "UploadTarget" } }));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name(), "");
    EXPECT_TRUE(empty->paths().empty());
    EXPECT_FALSE(empty->firstPath());
    EXPECT_EQ(empty->uploadType(), 0);
    EXPECT_FALSE(empty->tags());
    EXPECT_FALSE(empty->isUploaded());

    auto wrong = KeyedUnarchiver::decoded<UploadTarget>(Value(Dictionary {
        { "$class", "UploadTarget" },
        { "uploadTarget.name", 7 },
        { "uploadTarget.paths", Array { "/ok", 3 } },
        { "uploadTarget.uploadType", "2" },
        { "uploadTarget.tags", "tag" },
        { "uploadTarget.isUploaded", "YES" },
    }));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->name(), "");
    EXPECT_TRUE(wrong->paths().empty()) << "a list with a non-string path has no identity";
    EXPECT_EQ(wrong->uploadType(), 0);
    EXPECT_FALSE(wrong->tags());
    EXPECT_FALSE(wrong->isUploaded());
}

TEST(UploadTargetTest, CopyHasItsOwnFlags) {
    auto original = UploadTarget::initWithName("Evernote", { "notebook" }, 1);
    original->setTags(std::vector<std::string> { "t" });
    auto copy = original->copy();
    copy->setIsUploaded(true);
    copy->setRecommendedIcon(1);
    EXPECT_FALSE(original->isUploaded());
    EXPECT_EQ(original->recommendedIcon(), 0);
    EXPECT_EQ(copy->name(), original->name());
    EXPECT_EQ(copy->paths(), original->paths());
    EXPECT_EQ(copy->tags(), original->tags());
}

TEST(UploadTargetTest, ServiceImages) {
    struct Case {
        int type;
        const char* service;
        const char* badge;
        const char* grey;
    } cases[] = {
        { 1, "evernote-icon", "evernote-icon", "evernote-icon-gray" },
        { 2, "dropbox", "dropbox", "dropbox-gray" },
        { 3, "googledrive", "googledrive_small", "googledrive_small-gray" },
        { 4, "webdav-icon", "webdav-icon", "webdav-icon-gray" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UploadTargetManager::serviceIconFor(c.type), c.service);
        EXPECT_EQ(UploadTargetManager::badgeIconsFor(c.type), (std::vector<std::string> { c.badge, c.grey }));
        EXPECT_EQ(UploadTarget::initWithName("x", { "y" }, c.type)->icons()->at(0), c.badge);
    }
    EXPECT_FALSE(UploadTargetManager::serviceIconFor(5));
    EXPECT_FALSE(UploadTargetManager::badgeIconsFor(0));
    EXPECT_EQ(UploadTargetManager::subviewIconsFor(99), (std::vector<std::string> { "upload_fail" }));
    EXPECT_FALSE(UploadTargetManager::instance().isServiceEnabledForTarget(*UploadTarget::initWithName("x", { "y" }, 9)));
}

}  // namespace
