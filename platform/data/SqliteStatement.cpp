/*
 * Wraps one SQLite statement through its cycle: bind values, step through the rows, read columns
 * while a row is current, then reset. The destructor finalizes the statement, so it must run
 * before the connection is closed. Reading columns makes sense only after a step that answered
 * Row, since any other result resets the statement at once.
 */
#include "platform/data/SqliteStatement.h"

#include <sqlite3.h>

namespace platform {

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_statement); }

bool SqliteStatement::bind(const std::vector<Value>& values) {
    // SQLite refuses to bind to a statement that is still running, and a reset alone keeps the old
    // values. Clearing them makes a parameter without a new value read as NULL.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return bindFrom(1, values);
}

// Neither resets nor clears, so earlier parameters survive: after bind() with two values,
// bindFrom(3, ...) continues at the third.
bool SqliteStatement::bindFrom(int first, const std::vector<Value>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (!bindOne(first + static_cast<int>(i), values[i])) return false;
    }
    return true;
}

bool SqliteStatement::bindOne(int index, const Value& value) {
    if (value.isBool() || value.isInteger())
        return sqlite3_bind_int64(m_statement, index, value.integerValue()) == SQLITE_OK;
    if (value.isReal()) return sqlite3_bind_double(m_statement, index, value.doubleValue()) == SQLITE_OK;
    if (auto text = value.string()) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's values may go away
        // before the statement runs.
        return sqlite3_bind_text64(m_statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8) == SQLITE_OK;
    }
    if (auto bytes = value.data()) {
        // An empty vector may have no buffer, and a blob without one would bind as NULL.
        if (bytes->empty()) return sqlite3_bind_zeroblob(m_statement, index, 0) == SQLITE_OK;
        return sqlite3_bind_blob64(m_statement, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    return sqlite3_bind_null(m_statement, index) == SQLITE_OK;
}

SqliteStatement::Step SqliteStatement::step() {
    int status = sqlite3_step(m_statement);
    if (status == SQLITE_ROW) return Step::Row;
    sqlite3_reset(m_statement);
    return status == SQLITE_DONE ? Step::Done : Step::Error;
}

void SqliteStatement::reset() { sqlite3_reset(m_statement); }

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

bool SqliteStatement::isInteger(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

bool SqliteStatement::isNumber(int column) const {
    int type = sqlite3_column_type(m_statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// SQLite reads NULL as 0 here, so callers that must tell them apart ask isNull() first.
std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(m_statement, column); }

std::optional<std::string> SqliteStatement::text(int column) const {
    auto text = textInPlace(column);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string_view> SqliteStatement::textInPlace(int column) const {
    // The type is checked before the text is fetched, because SQLite would otherwise convert a
    // number to text in place.
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT) return std::nullopt;
    auto bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // The length is asked for after the text, so it counts the bytes of that UTF-8 form, including
    // embedded zero bytes.
    return std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

std::optional<Data> SqliteStatement::blob(int column) const {
    if (sqlite3_column_type(m_statement, column) != SQLITE_BLOB) return std::nullopt;
    auto bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
    // A blob of length zero gives empty data, while NULL gives nothing.
    return Data(bytes, bytes + sqlite3_column_bytes(m_statement, column));
}

}  // namespace platform
