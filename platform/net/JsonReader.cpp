/*
 * Turns JSON text into a Value through nlohmann's event parser, without building the library's own
 * tree first. read() runs the parser over a ValueBuilder, which keeps the open containers on a
 * stack: scalars go into the innermost one, and a closed container is added to the one around it.
 * A handler that returns false stops the parse, and read() then hands out the builder's error.
 */
#include "platform/net/JsonReader.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace platform {
namespace {

// Builds Values as the parser reports them; refuses to open a container beyond the depth limit.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueBuilder(int maxDepth) : m_maxDepth(maxDepth) {}

    bool null() override { return add(Value()); }
    bool boolean(bool value) override { return add(Value(value)); }
    bool number_integer(number_integer_t value) override { return add(Value(static_cast<long long>(value))); }
    // The parser reports non-negative whole numbers here. Up to 9223372036854775807 they stay
    // integers; one more becomes a double, which may round.
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(INT64_MAX)) return add(Value(static_cast<double>(value)));
        return add(Value(static_cast<long long>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override { return add(Value(value)); }
    bool string(string_t& value) override { return add(Value(std::move(value))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Value(Dictionary{})); }
    // The key waits here for the value that follows. Each open container has its own slot, so a
    // nested object does not overwrite the key its parent is still waiting to use.
    bool key(string_t& value) override {
        m_keys.back() = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array{})); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        if (m_error.empty()) m_error = ex.what();
        return false;
    }

    // Moves the root out, so it can be asked only once. m_done tells a JSON null from no value at
    // all.
    std::optional<Value> result() { return m_done ? std::optional<Value>(std::move(m_root)) : std::nullopt; }
    const std::string& error() const { return m_error; }

private:
    // The depth is the number of containers already open: with maxDepth 2, "[[1]]" is read and the
    // third bracket of "[[[" is refused. With 0 only a bare scalar passes.
    bool open(Value container) {
        if (static_cast<int>(m_stack.size()) >= m_maxDepth) {
            m_error = "JSON nested deeper than " + std::to_string(m_maxDepth) + " levels";
            return false;
        }
        m_stack.push_back(std::move(container));
        m_keys.emplace_back();
        return true;
    }

    // Pops before adding, so that add() sees the parent: in {"a":[1]} the finished array goes
    // under "a", or becomes the root when nothing is left open.
    bool close() {
        Value done = std::move(m_stack.back());
        m_stack.pop_back();
        m_keys.pop_back();
        return add(std::move(done));
    }

    // With no container open the value is the root. In an object a repeated key replaces the
    // earlier value.
    bool add(Value value) {
        if (m_stack.empty()) {
            m_root = std::move(value);
            m_done = true;
        } else if (Array* array = m_stack.back().array()) {
            array->push_back(std::move(value));
        } else {
            (*m_stack.back().dictionary())[m_keys.back()] = std::move(value);
        }
        return true;
    }

    const int m_maxDepth;
    std::vector<Value> m_stack;
    std::vector<std::string> m_keys;
    Value m_root;
    bool m_done{ false };
    std::string m_error;
};

}  // namespace

std::optional<Value> JsonReader::read(const Data& text, int maxDepth, std::string* error) {
    ValueBuilder builder(maxDepth);
    bool parsed = false;
    try {
        // The last two arguments demand that the text ends after the value and refuse comments.
        parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                           nlohmann::json::input_format_t::json, true, false);
    } catch (const std::exception& ex) {
        if (error) *error = ex.what();
        return std::nullopt;
    }
    if (parsed) {
        if (auto value = builder.result()) return value;
    }
    if (error) *error = builder.error().empty() ? std::string("not JSON") : builder.error();
    return std::nullopt;
}

}  // namespace platform
