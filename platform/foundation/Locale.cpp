/*
 * Decides between metric and other units by asking a fixed answer, then the configuration, then
 * the environment; the first that has an answer wins.
 */
#include "platform/foundation/Locale.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/foundation/Configuration.h"

namespace platform {
namespace {

// -1 means nothing is fixed, 0 not metric, 1 metric.
std::atomic<int> fixedAnswer { -1 };

}  // namespace

bool Locale::usesMetricSystem() {
    if (int fixed = fixedAnswer; fixed >= 0) return fixed == 1;
    Value configured = Configuration::value("uses_metric_system");
    if (configured.isBool()) return configured.boolValue();
    for (const char* name : { "LC_ALL", "LC_MEASUREMENT", "LANG" }) {
        const char* value = std::getenv(name);
        // Unset and empty variables are passed over; the first with text decides alone, so
        // LC_ALL=de_DE gives true even beside LANG=en_US.
        if (!value || !*value) continue;
        std::string locale(value);
        for (const char* territory : { "_US", "_LR", "_MM" }) {
            if (locale.find(territory) != std::string::npos) return false;
        }
        return true;
    }
    return true;
}

void Locale::setUsesMetricSystem(std::optional<bool> metric) { fixedAnswer = metric ? (*metric ? 1 : 0) : -1; }

}  // namespace platform
