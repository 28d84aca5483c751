#pragma once
// A keyed layer animation as a record: which property it moves (a key path such as "transform.rotation"),
// between which values, for how long, how often and whether it runs back. The headless layer keeps the
// record under its key and never changes the property; the record says what a screen would show.
// A plain value, safe to share between threads once made.

#include <string>

namespace platform {

struct BasicAnimation {
    std::string keyPath;
    double fromValue{ 0 };
    double toValue{ 0 };
    double duration{ 0.25 };
    double repeatCount{ 0 };
    bool autoreverses{ false };
};

}  // namespace platform
