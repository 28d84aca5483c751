/*
 * Keeps reply bodies in two layers, a list in memory ordered by use and files on disk trimmed by
 * age. A lookup tries memory, then disk, and copies a disk hit into memory; a store writes to
 * both. The public methods hold m_mutex throughout, while the private helpers take no lock and
 * rely on it. Each public method calls folder() before it uses the entries, because that call
 * empties them when the sandbox has changed.
 */
#include "platform/net/URLCache.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/Sandbox.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The SHA-256 digest gives a name of 64 hex digits for a URL of any length, with no "/" or other
// character a path would trip over.
std::string fileName(const std::string& url) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(url.data(), url.size(), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string name;
    for (unsigned int i = 0; i < length; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return name;
}

std::optional<Data> readFile(const fs::path& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    // A missing file ends here as an ordinary miss. The size is checked before the buffer is
    // allocated.
    if (error || size > URLCache::diskCapacity) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    Data data(size);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return data;
}

}  // namespace

URLCache& URLCache::shared() {
    static auto* cache = new URLCache;
    return *cache;
}

std::string URLCache::folder() {
    std::string current = Sandbox::cachesPath() + "/URLCache";
    if (current != m_folder) {
        m_folder = current;
        m_entries.clear();
        m_index.clear();
        m_memoryBytes = 0;
    }
    return current;
}

void URLCache::remember(const std::string& url, const Data& data) {
    // The old entry goes first, so that its bytes are not counted twice and no outdated copy stays
    // when the new data is too big for memory.
    if (auto found = m_index.find(url); found != m_index.end()) {
        m_memoryBytes -= found->second->second.size();
        m_entries.erase(found->second);
        m_index.erase(found);
    }
    if (data.size() > memoryCapacity) return;
    m_entries.emplace_front(url, data);
    m_index[url] = m_entries.begin();
    m_memoryBytes += data.size();
    // With 3 MiB held and 2 MiB added, the least recently used entries go until at most 4 MiB
    // remain. The new entry fits by itself, so it survives.
    while (m_memoryBytes > memoryCapacity) {
        m_memoryBytes -= m_entries.back().second.size();
        // The index entry is erased while the key in the list node still exists.
        m_index.erase(m_entries.back().first);
        m_entries.pop_back();
    }
}

std::optional<Data> URLCache::cachedData(const std::string& url) {
    std::lock_guard guard(m_mutex);
    std::string where = folder();
    if (auto found = m_index.find(url); found != m_index.end()) {
        // splice() moves the node without copying the data, and the iterators in m_index stay
        // valid.
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return found->second->second;
    }
    auto data = readFile(fs::path(where) / fileName(url));
    if (data) remember(url, *data);
    return data;
}

void URLCache::store(const std::string& url, const Data& data) {
    std::lock_guard guard(m_mutex);
    std::string where = folder();
    if (data.size() > diskCapacity) return;
    remember(url, data);
    std::error_code error;
    fs::create_directories(where, error);
    fs::path target = fs::path(where) / fileName(url);
    // The data is written under another name and renamed when complete, so a failed write leaves
    // the earlier file untouched. The inner block closes the stream before the rename.
    fs::path partial = target;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out.flush()) {
            fs::remove(partial, error);
            return;
        }
    }
    fs::rename(partial, target, error);
    trimDisk(where);
}

void URLCache::trimDisk(const std::string& where) {
    struct Entry {
        fs::path path;
        fs::file_time_type time;
        std::uintmax_t size;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(where, error)) {
        if (!item.is_regular_file(error)) continue;
        Entry entry{ item.path(), item.last_write_time(error), item.file_size(error) };
        total += entry.size;
        entries.push_back(std::move(entry));
    }
    // Oldest written first; reading a file does not renew it. At 22 MiB, removing an oldest file
    // of 3 MiB leaves 19, under the cap of 20, and the loop stops.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const auto& entry : entries) {
        if (total <= diskCapacity) break;
        fs::remove(entry.path, error);
        total -= entry.size;
    }
}

void URLCache::removeAll() {
    std::lock_guard guard(m_mutex);
    std::error_code error;
    fs::remove_all(folder(), error);
    m_entries.clear();
    m_index.clear();
    m_memoryBytes = 0;
}

}  // namespace platform
