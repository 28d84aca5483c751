/*
 * Passes log lines to the diagnostics client, one at a time once the lock exists, and shortens the
 * compiler's function signatures to the names shown in front of those lines.
 */
#include "core/Log.h"

#include <mutex>

#include "platform/foundation/DiagnosticsClient.h"

namespace {

// Never freed, so code that logs while the process is ending still finds a valid lock.
std::mutex* logLock = nullptr;

}  // namespace

void kes_log_init() {
    if (!logLock) logLock = new std::mutex;
}

void kes_log_line(const std::string& line) {
    if (!logLock) {
        platform::DiagnosticsClient::shared().log(line);
        return;
    }
    std::lock_guard guard(*logLock);
    platform::DiagnosticsClient::shared().log(line);
}

namespace folivan {

// Without a parameter list the end stays at the string's length and the whole tail counts as the
// name.
std::string logFunctionName(std::string_view pretty) {
    // The name ends at the parameter list: the first "(" outside template brackets.
    int depth = 0;
    size_t end = pretty.size();
    for (size_t i = 0; i < pretty.size(); ++i) {
        char c = pretty[i];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        if (c == '(' && depth == 0) {
            end = i;
            break;
        }
    }
    // Walks back from the parameter list to the nearest space outside template brackets, which
    // ends the return type. "static void folivan::Device::detectDevice()" leaves
    // "folivan::Device::detectDevice", and dropping the nine characters of the namespace gives
    // "Device::detectDevice". A constructor has no return type, so its start may stay 0.
    depth = 0;
    size_t start = 0;
    for (size_t i = end; i-- > 0;) {
        char c = pretty[i];
        if (c == '>') ++depth;
        if (c == '<') --depth;
        if (c == ' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }
    std::string_view name = pretty.substr(start, end - start);
    if (name.starts_with("folivan::")) name.remove_prefix(9);
    return std::string(name);
}

}  // namespace folivan
