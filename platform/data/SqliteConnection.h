#pragma once
// One SQLite connection to a store file (WAL journal, busy timeout), with its prepared statements kept
// for reuse. A connection belongs to one context or to the coordinator while it adds its store, and is
// used by one thread at a time.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/SqliteStatement.h"
#include "platform/data/StoreError.h"

struct sqlite3;

namespace platform {

class SqliteConnection {
public:
    // Opens the file (making it when create is set); nothing, with the error filled in, on failure.
    static std::unique_ptr<SqliteConnection> open(const std::string& path, bool create, StoreError* error);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    const std::string& path() const { return m_path; }

    // The statement for this SQL text, prepared on first use; nullptr when it does not compile.
    // The SQL text holds only names from the model; every value goes through bind().
    SqliteStatement* prepare(const std::string& sql);
    // Prepares, binds and runs a statement that returns no rows.
    bool execute(const std::string& sql, const std::vector<Value>& values = {});

    // A transaction that holds the write lock from begin to commit or rollback. Writers of this process
    // wait their turn for it in the order they asked (see WriteTurns); each waits up to the busy timeout.
    bool begin();
    bool commit();
    void rollback();

    // The check of the whole file ("PRAGMA integrity_check"): the structure of every page, and that every
    // index holds exactly its table's rows, since an index that lies reads as records that are not there.
    // False, with the error filled in, when the file is damaged or cannot be read; a connection that failed
    // it never checkpoints into the file when it closes.
    bool checkIntegrity(StoreError* error);

    // Copies every commit of the journal into the file, syncs the file and empties the journal, so that the
    // file alone holds them. False, with the error filled in, when a reader of another connection kept it
    // from copying them all.
    bool checkpointIntoFile(StoreError* error);

    // A number that changes whenever another connection committed to the file since the last call
    // ("PRAGMA data_version"); nothing when it cannot be read.
    std::optional<std::int64_t> dataVersion();

    // The database's message for the last failure.
    std::string lastMessage() const;
    // The code for the last failure: Damaged when the database reported a malformed file or no database,
    // otherwise the code given.
    StoreErrorCode lastFailureCode(StoreErrorCode otherwise) const;
    // An error of the given code for this connection's file, with the database's message as its reason.
    StoreError error(StoreErrorCode code, const std::string& message) const;

    // The identifier in double quotes, so model names never read as SQL.
    static std::string quoted(const std::string& identifier);

private:
    SqliteConnection(sqlite3* database, std::string path, std::string file)
        : m_database(database), m_path(std::move(path)), m_file(std::move(file)) {}
    void giveTurn();

    sqlite3* m_database;
    std::string m_path;
    // The file's own path, which names its queue of write turns.
    std::string m_file;
    bool m_hasTurn{ false };
    // Why the last begin() got no turn; empty once another statement ran.
    std::string m_turnMissed;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> m_statements;
};

}  // namespace platform
