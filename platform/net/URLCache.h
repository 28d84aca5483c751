#pragma once
// The shared URL cache: the last good reply body for each URL, kept in memory and in the sandbox's
// Library/Caches/URLCache, both capped in size (the oldest entries go first). It applies no HTTP caching
// rules: callers store a reply only once it proved good (a list that parsed, an image that decoded) and
// read it back only when a fresh request failed. One shared instance; safe from any thread.

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/foundation/Value.h"

namespace platform {

class URLCache {
public:
    static URLCache& shared();

    std::optional<Data> cachedData(const std::string& url);
    // Keeps data for url, replacing what was there; data larger than the disk cap is not kept.
    void store(const std::string& url, const Data& data);
    void removeAll();

    static constexpr std::size_t memoryCapacity = 4 * 1024 * 1024;
    static constexpr std::size_t diskCapacity = 20 * 1024 * 1024;

private:
    URLCache() = default;
    // The memory entries belong to one sandbox: they are dropped when the caches folder changes.
    std::string folder();
    void remember(const std::string& url, const Data& data);
    void trimDisk(const std::string& folder);

    std::mutex m_mutex;
    std::string m_folder;
    // Most recently used first.
    std::list<std::pair<std::string, Data>> m_entries;
    std::unordered_map<std::string, std::list<std::pair<std::string, Data>>::iterator> m_index;
    std::size_t m_memoryBytes{ 0 };
};

}  // namespace platform
