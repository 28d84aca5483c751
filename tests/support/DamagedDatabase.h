#pragma once
// Damage done to an SQLite file the way a failing disk does it, for the tests of what the stores make of
// damaged files: one page overwritten with zeros, found from the schema. Used on the test's thread on
// files that no connection has open.

#include <string>

namespace folivan::testing {

// Moves every page of the journal into the file and empties the journal.
void checkpointDatabase(const std::string& path);
// The first page of the table or index of that name; 0 when there is none.
int rootPageOf(const std::string& path, const std::string& name);
// Overwrites the page (numbered from 1) with zeros.
void emptyDatabasePage(const std::string& path, int page);
// Rewrites the page (numbered from 1) as a sound index leaf holding no entry, as a torn write can leave an
// index's root: every page still parses, but the index no longer lists its table's rows.
void makeEmptyIndexLeaf(const std::string& path, int page);
// Runs the statement on the file as another program would; answers the first column of its first row.
std::string runDatabaseSql(const std::string& path, const std::string& sql);
// Whether "PRAGMA quick_check" finds the file sound.
bool passesQuickCheck(const std::string& path);
// Whether "PRAGMA integrity_check" finds the file sound.
bool passesIntegrityCheck(const std::string& path);

}  // namespace folivan::testing
