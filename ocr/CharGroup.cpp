/*
 * Holds the accepted strings for one position of a search word as short runs of UTF-16 units, and
 * tests text against them. forStrings fixes their order, which is also their preference: the
 * comparison returns the first that fits, and its length and weight tell the caller how far to
 * move on and what to charge.
 */
#include "ocr/CharGroup.h"

#include "platform/foundation/Strings.h"

namespace folivan {

std::shared_ptr<CharGroup> CharGroup::forStrings(const std::vector<std::string>& options,
                                                 const std::vector<float>& weights) {
    auto group = std::make_shared<CharGroup>();
    for (std::size_t i = 0; i < options.size(); ++i) {
        Option option;
        std::u16string units = platform::utf16FromUtf8(options[i]);
        // Three units at most, so that the fourth element stays 0 as the terminator, which copy
        // does not write. Other strings are still added, with length 0, to keep the indices in
        // step.
        if (!units.empty() && units.size() <= 3) {
            option.length = static_cast<int>(units.size());
            units.copy(option.characters, units.size());
        }
        option.weight = i < weights.size() ? weights[i] : 0;
        group->m_options.push_back(option);
    }
    return group;
}

// With the options "m", "rn" and "in", the text "rnd" fails the first and returns the second,
// whose length is 2.
const CharGroup::Option* CharGroup::compareWithUnicharString(const char16_t* text) const {
    for (const Option& option : m_options) {
        const char16_t* c = option.characters;
        // Each comparison only reads on while the units before it matched, so never past the text's 0.
        bool matches = false;
        switch (option.length) {
            case 1:
                matches = text[0] == c[0];
                break;
            case 2:
                matches = text[0] == c[0] && text[1] == c[1];
                break;
            case 3:
                matches = text[0] == c[0] && text[1] == c[1] && c[1] != 0 && text[2] == c[2];
                break;
            default:
                break;
        }
        if (matches) return &option;
    }
    return nullptr;
}

std::string CharGroup::stringForOption(int index) const {
    // Checked while still signed, before the cast would turn a negative index into a huge one.
    if (index < 0 || index >= count()) return {};
    const Option& option = m_options[static_cast<std::size_t>(index)];
    return platform::utf8FromUtf16(
        std::u16string_view(option.characters, static_cast<std::size_t>(option.length)));
}

std::string CharGroup::description() const {
    if (m_options.size() == 1) return stringForOption(0);
    std::string text = "(";
    for (int i = 0; i < count(); ++i) text += (i ? "|" : "") + stringForOption(i);
    return text + ")";
}

}  // namespace folivan
