#include "platform/data/SqliteConnection.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/data/WriteTurns.h"

namespace platform {
namespace {

// Other threads' contexts may hold the write lock for a whole save; waiting this long covers any of them.
constexpr int busyTimeoutMilliseconds = 10000;

}  // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::string& path, bool create,
                                                         StoreError* error) {
    sqlite3* database = nullptr;
    // One thread at a time uses a connection (its context's lock sees to that), so SQLite's own lock around
    // every call, a quarter of a large fetch, buys nothing.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int status = sqlite3_open_v2(path.c_str(), &database, flags, nullptr);
    if (status != SQLITE_OK) {
        if (error) {
            *error = StoreError{ StoreErrorCode::CannotOpen, "The store file cannot be opened", path,
                                 database ? sqlite3_errmsg(database) : sqlite3_errstr(status) };
        }
        sqlite3_close(database);
        return nullptr;
    }
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds);
    sqlite3_extended_result_codes(database, 1);
    // One file is one queue of turns, however its path is spelled.
    std::error_code ignored;
    std::string file = std::filesystem::weakly_canonical(path, ignored).string();
    return std::unique_ptr<SqliteConnection>(
        new SqliteConnection(database, path, file.empty() ? path : file));
}

SqliteConnection::~SqliteConnection() {
    m_statements.clear();
    sqlite3_close(m_database);
    giveTurn();
}

SqliteStatement* SqliteConnection::prepare(const std::string& sql) {
    if (auto found = m_statements.find(sql); found != m_statements.end()) return found->second.get();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_database, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    auto& slot = m_statements[sql];
    slot = std::make_unique<SqliteStatement>(statement);
    return slot.get();
}

bool SqliteConnection::execute(const std::string& sql, const std::vector<Value>& values) {
    m_turnMissed.clear();
    SqliteStatement* statement = prepare(sql);
    return statement && statement->bind(values) && statement->run();
}

// IMMEDIATE takes the write lock at once, so two savers never deadlock upgrading their read locks.
bool SqliteConnection::begin() {
    if (!m_hasTurn) {
        std::string holder;
        if (!WriteTurns::take(m_file, std::chrono::milliseconds(busyTimeoutMilliseconds), &holder)) {
            m_turnMissed = "another connection of this process kept the store locked (" + holder + ")";
            return false;
        }
        m_hasTurn = true;
    }
    bool begun = execute("BEGIN IMMEDIATE");
    if (!begun && sqlite3_get_autocommit(m_database)) giveTurn();
    return begun;
}

bool SqliteConnection::commit() {
    bool committed = execute("COMMIT");
    // A commit that failed may have rolled the transaction back by itself.
    if (sqlite3_get_autocommit(m_database)) giveTurn();
    return committed;
}

void SqliteConnection::rollback() {
    if (!sqlite3_get_autocommit(m_database)) execute("ROLLBACK");
    if (sqlite3_get_autocommit(m_database)) giveTurn();
}

void SqliteConnection::giveTurn() {
    if (!m_hasTurn) return;
    m_hasTurn = false;
    WriteTurns::give(m_file);
}

std::optional<std::int64_t> SqliteConnection::dataVersion() {
    SqliteStatement* statement = prepare("PRAGMA data_version");
    if (!statement || !statement->bind({}) || statement->step() != SqliteStatement::Step::Row)
        return std::nullopt;
    std::int64_t version = statement->integer(0);
    statement->reset();
    return version;
}

bool SqliteConnection::checkpointIntoFile(StoreError* error) {
    // The checkpoint syncs the file before it lets go of the journal's copy only when asked to sync.
    bool done = execute("PRAGMA synchronous=FULL");
    SqliteStatement* statement = done ? prepare("PRAGMA wal_checkpoint(TRUNCATE)") : nullptr;
    done = statement && statement->bind({}) && statement->step() == SqliteStatement::Step::Row &&
           statement->integer(0) == 0;
    if (statement) statement->reset();
    if (!done && error)
        *error = this->error(lastFailureCode(StoreErrorCode::SaveFailed),
                             "The journal could not be copied into the store file");
    return done;
}

bool SqliteConnection::checkIntegrity(StoreError* error) {
    SqliteStatement* statement = prepare("PRAGMA integrity_check");
    std::string problems;
    bool read = statement && statement->bind({});
    while (read) {
        auto step = statement->step();
        if (step == SqliteStatement::Step::Done) break;
        if (step == SqliteStatement::Step::Error) {
            read = false;
            break;
        }
        std::string line = statement->text(0).value_or("");
        if (line != "ok") problems += (problems.empty() ? "" : "; ") + line;
    }
    if (read && problems.empty()) return true;
    StoreErrorCode code = read ? StoreErrorCode::Damaged : lastFailureCode(StoreErrorCode::CannotOpen);
    if (error) {
        *error = read ? StoreError{ code, "The store file is damaged", m_path, problems }
                      : this->error(code, "The store file cannot be read");
    }
    // Closing would otherwise copy the journal's pages into the damaged file.
    if (code == StoreErrorCode::Damaged)
        sqlite3_db_config(m_database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return false;
}

StoreErrorCode SqliteConnection::lastFailureCode(StoreErrorCode otherwise) const {
    int primary = sqlite3_errcode(m_database) & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? StoreErrorCode::Damaged : otherwise;
}

std::string SqliteConnection::lastMessage() const {
    return m_turnMissed.empty() ? std::string(sqlite3_errmsg(m_database)) : m_turnMissed;
}

StoreError SqliteConnection::error(StoreErrorCode code, const std::string& message) const {
    return StoreError{ code, message, m_path, lastMessage() };
}

std::string SqliteConnection::quoted(const std::string& identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

}  // namespace platform
