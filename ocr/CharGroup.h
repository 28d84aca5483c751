#pragma once
// One position of an approximate search word: the characters expected there (one to three UTF-16
// units, or a pair such as "rn") and the look-alikes that recognition confuses with them, each with the
// cost of accepting it. A plain value; not shared between threads while it is built.

#include <memory>
#include <string>
#include <vector>

namespace folivan {

class CharGroup {
public:
    struct Option {
        // The used units followed by 0.
        char16_t characters[4]{};
        // 1 to 3; 0 for a string of another length, which never matches.
        int length{ 0 };
        float weight{ 0 };
    };

    // Options as UTF-8 strings, each with the weight at the same index (a missing weight is 0).
    static std::shared_ptr<CharGroup> forStrings(const std::vector<std::string>& options,
                                                 const std::vector<float>& weights);

    // The first option, in order, that the 0-terminated text starts with; nullptr when none does.
    const Option* compareWithUnicharString(const char16_t* text) const;
    // The option's characters; empty for an index out of range or an option that never matches.
    std::string stringForOption(int index) const;
    // One option's string, or "(a|b|c)" for several.
    std::string description() const;

    int count() const { return static_cast<int>(m_options.size()); }
    const std::vector<Option>& options() const { return m_options; }

private:
    std::vector<Option> m_options;
};

}  // namespace folivan
