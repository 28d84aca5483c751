#pragma once
// The log function: one diagnostic line at a time through the diagnostics client, serialised by one
// process-wide lock so lines from different threads never interleave. Call it through KES_LOG, which
// prepends "%s [Line %d] " with the calling function's name and the source line.

#include <string>
#include <string_view>

#include "platform/foundation/Format.h"

// Creates the log lock; later calls do nothing. REQUIRES: the main thread, before other threads log.
void kes_log_init();

// Hands one finished line to the diagnostics client under the log lock (without it before kes_log_init).
void kes_log_line(const std::string& line);

template <class... Args>
void kes_log(std::string_view format, const Args&... args) {
    kes_log_line(platform::format(format, args...));
}

namespace folivan {
// "DocumentStore::initLocal" out of the compiler's full spelling of a function.
std::string logFunctionName(std::string_view prettyFunction);
}  // namespace folivan

#define KES_LOG(format, ...) \
    kes_log("%s [Line %d] " format, folivan::logFunctionName(__PRETTY_FUNCTION__), __LINE__ __VA_OPT__(, ) __VA_ARGS__)
