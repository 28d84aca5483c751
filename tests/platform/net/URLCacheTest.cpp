/*
 * Runs the shared URLCache against a throwaway sandbox folder, checking replacement of an entry,
 * reading it back from disk and eviction by total size. The cache object lives for the whole
 * process while its contents belong to the current sandbox root, so the tests switch roots to make
 * it go back to its files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Sandbox.h"
#include "platform/net/URLCache.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

class URLCacheTest : public folivan::testing::TestSandbox {};

TEST_F(URLCacheTest, KeepsTheLastStoredReplyOnDiskForTheSandbox) {
    URLCache& cache = URLCache::shared();
    EXPECT_FALSE(cache.cachedData("http://a/list"));
    cache.store("http://a/list", Data{ 1, 2, 3 });
    cache.store("http://a/list", Data{ 4, 5 });
    EXPECT_EQ(cache.cachedData("http://a/list"), (Data{ 4, 5 }));

    // Another sandbox has its own cache; coming back reads the entry from disk.
    std::string other = m_root + "/other";
    Sandbox::setRoot(other);
    EXPECT_FALSE(cache.cachedData("http://a/list"));
    Sandbox::setRoot(m_root);
    EXPECT_EQ(cache.cachedData("http://a/list"), (Data{ 4, 5 }));
    EXPECT_TRUE(std::filesystem::is_directory(Sandbox::cachesPath() + "/URLCache"));
    cache.removeAll();
    EXPECT_FALSE(cache.cachedData("http://a/list"));
}

TEST_F(URLCacheTest, DropsTheOldestEntriesBeyondItsCapacity) {
    URLCache& cache = URLCache::shared();
    const size_t entry = 1024 * 1024;
    // Five more one-megabyte entries than the capacity can hold, so the earliest ones have to give
    // way.
    const int count = static_cast<int>(URLCache::diskCapacity / entry) + 5;
    for (int i = 0; i < count; ++i)
        cache.store("http://a/" + std::to_string(i), Data(entry, static_cast<std::uint8_t>(i)));
    std::uintmax_t total = 0;
    for (const auto& file : std::filesystem::directory_iterator(Sandbox::cachesPath() + "/URLCache"))
        total += file.file_size();
    EXPECT_LE(total, URLCache::diskCapacity);
    // Leaving and re-entering the sandbox means the lookups below show what eviction left on disk,
    // not copies still held in memory.
    Sandbox::setRoot(m_root + "/other");
    Sandbox::setRoot(m_root);
    EXPECT_FALSE(cache.cachedData("http://a/0")) << "the oldest went first";
    EXPECT_EQ(cache.cachedData("http://a/" + std::to_string(count - 1)),
              Data(entry, static_cast<std::uint8_t>(count - 1)));
    // One byte over the whole capacity, so no amount of eviction could make it fit.
    cache.store("http://a/huge", Data(URLCache::diskCapacity + 1));
    EXPECT_FALSE(cache.cachedData("http://a/huge"));
}

}  // namespace
}  // namespace platform
