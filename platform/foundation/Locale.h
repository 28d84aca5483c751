#pragma once
// The user's locale, as far as the system asks about it. Safe from any thread.

#include <optional>

namespace platform {

class Locale {
public:
    // Whether measurements are metric: from the configuration ("uses_metric_system") when set, otherwise
    // from the territory of LC_ALL, LC_MEASUREMENT or LANG (the United States, Liberia and Myanmar are not).
    static bool usesMetricSystem();
    // Tests fix the answer; nothing returns to the environment's answer.
    static void setUsesMetricSystem(std::optional<bool> metric);
};

}  // namespace platform
