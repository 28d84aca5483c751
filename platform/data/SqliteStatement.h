#pragma once
// One prepared statement of a SqliteConnection: values bound by position (never spliced into the SQL
// text), rows read column by column. Owned by its connection and used only by the thread that holds it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

struct sqlite3_stmt;

namespace platform {

class SqliteStatement {
public:
    enum class Step { Row, Done, Error };

    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Clears the previous run and binds values to the parameters 1, 2, ... in order.
    bool bind(const std::vector<Value>& values);
    // Binds values to the parameters from first on, after the earlier ones were bound.
    bool bindFrom(int first, const std::vector<Value>& values);
    // One step; after Done or Error the statement is reset, so it holds no read snapshot open.
    Step step();
    // Ends a run that stopped before its last row.
    void reset();
    // Runs a statement that returns no rows; bind() first.
    bool run() { return step() == Step::Done; }

    bool isNull(int column) const;
    bool isInteger(int column) const;
    bool isNumber(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::optional<std::string> text(int column) const;
    // The text where SQLite holds it, valid until the next step or reset.
    std::optional<std::string_view> textInPlace(int column) const;
    std::optional<Data> blob(int column) const;

private:
    bool bindOne(int index, const Value& value);

    sqlite3_stmt* m_statement;
};

}  // namespace platform
