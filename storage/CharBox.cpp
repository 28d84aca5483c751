/*
 * Carries recognised characters and their corners through a keyed archive and joins lists of them
 * into UTF-8 text. Text is gathered as UTF-16 first and converted in one go; the plain join
 * happens here, while the one with layout is left to LineData.
 */
#include "storage/CharBox.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Strings.h"
#include "storage/LineData.h"

namespace folivan {

std::shared_ptr<CharBox> CharBox::make(std::uint16_t ch, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                       std::int32_t y2) {
    auto box = std::make_shared<CharBox>();
    box->m_ch = ch;
    box->m_x1 = x1;
    box->m_y1 = y1;
    box->m_x2 = x2;
    box->m_y2 = y2;
    return box;
}

// These keys must match the ones initWithCoder reads.
void CharBox::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32("c", m_ch);
    coder.encodeInt32("x1", m_x1);
    coder.encodeInt32("y1", m_y1);
    coder.encodeInt32("x2", m_x2);
    coder.encodeInt32("y2", m_y2);
}

// A stored 65601, which is 0x10041, comes back as 0x41, the letter A.
std::shared_ptr<CharBox> CharBox::initWithCoder(const platform::KeyedUnarchiver& coder) {
    // Stored files keep whatever integer the character was written as; its code unit is the low 16 bits.
    auto ch = static_cast<std::uint16_t>(static_cast<std::uint64_t>(coder.decodeInt64("c")) & 0xFFFF);
    return make(ch, coder.decodeInt32("x1"), coder.decodeInt32("y1"), coder.decodeInt32("x2"),
                coder.decodeInt32("y2"));
}

std::string CharBox::description() const {
    return platform::format("%@ %d %d %d %d", platform::utf8FromUtf16(std::u16string(1, char16_t(m_ch))),
                            m_x1, m_y1, m_x2, m_y2);
}

std::string CharBox::simpleConcatenatedStringFromBoxes(const std::vector<std::shared_ptr<CharBox>>& boxes) {
    std::u16string text;
    text.reserve(boxes.size());
    for (const auto& box : boxes) {
        // Null entries are skipped and leave no gap in the text.
        if (box) text.push_back(char16_t(box->ch()));
    }
    // A surrogate pair spread over two boxes becomes valid UTF-8 only when both halves are
    // converted together.
    return platform::utf8FromUtf16(text);
}

std::string CharBox::concatenatedStringFromBoxes(const std::vector<std::shared_ptr<CharBox>>& boxes) {
    return platform::utf8FromUtf16(LineData::assembleText(boxes));
}

std::string CharBox::concatenatedStringFromBoxes(
    const std::optional<std::vector<std::shared_ptr<CharBox>>>& boxes) {
    // A list that is absent gives an empty string.
    return boxes ? concatenatedStringFromBoxes(*boxes) : std::string();
}

}  // namespace folivan
