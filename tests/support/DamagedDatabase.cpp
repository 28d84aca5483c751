/*
 * Runs single statements through SQLite, but patches whole pages through a plain file stream
 * behind its back. Page numbers can come from the schema query, and the page size comes from the
 * file itself. Content still in the write-ahead log has to be checkpointed first, since a patch
 * touches the main file alone and SQLite would prefer the log's copy of the page.
 */
#include "tests/support/DamagedDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <vector>

namespace folivan::testing {
std::string runDatabaseSql(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    std::string result;
    // There is no create flag, so a missing file gives an empty result instead of a new database.
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            // The text belongs to the statement, so it is copied before finalize releases it.
            auto text = sqlite3_column_text(statement, 0);
            result = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    return result;
}

void checkpointDatabase(const std::string& path) { runDatabaseSql(path, "PRAGMA wal_checkpoint(TRUNCATE)"); }

int rootPageOf(const std::string& path, const std::string& name) {
    std::string sql = "SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'";
    std::string page = runDatabaseSql(path, sql);
    return page.empty() ? 0 : std::stoi(page);
}

void emptyDatabasePage(const std::string& path, int page) {
    int size = std::stoi(runDatabaseSql(path, "PRAGMA page_size"));
    // Page 1 holds the database header, and 0 is what rootPageOf gives for an unknown name.
    ASSERT_GT(page, 1);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // With 4096-byte pages, page 3 begins at byte 8192.
    file.seekp(static_cast<std::streamoff>(page - 1) * size);
    std::vector<char> zeros(static_cast<size_t>(size), 0);
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    ASSERT_TRUE(file.good());
}

void makeEmptyIndexLeaf(const std::string& path, int page) {
    int size = std::stoi(runDatabaseSql(path, "PRAGMA page_size"));
    ASSERT_GT(page, 1);
    std::vector<char> leaf(static_cast<size_t>(size), 0);
    leaf[0] = 0x0A;  // an index b-tree leaf
    // No free block, no cell, and the cell content area starting at the end of the page.
    leaf[5] = static_cast<char>((size >> 8) & 0xff);
    // High byte first: 4096 is stored as 0x10 0x00.
    leaf[6] = static_cast<char>(size & 0xff);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(page - 1) * size);
    file.write(leaf.data(), static_cast<std::streamsize>(leaf.size()));
    ASSERT_TRUE(file.good());
}

// Unlike integrity_check, this does not compare an index with its table's rows.
bool passesQuickCheck(const std::string& path) { return runDatabaseSql(path, "PRAGMA quick_check") == "ok"; }

bool passesIntegrityCheck(const std::string& path) {
    return runDatabaseSql(path, "PRAGMA integrity_check") == "ok";
}

}  // namespace folivan::testing
