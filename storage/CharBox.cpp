#include "storage/CharBox.h"

#include <limits>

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

void CharBox::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt32("c", m_ch);
    coder.encodeInt32("x1", m_x1);
    coder.encodeInt32("y1", m_y1);
    coder.encodeInt32("x2", m_x2);
    coder.encodeInt32("y2", m_y2);
}

std::shared_ptr<CharBox> CharBox::initWithCoder(const platform::KeyedUnarchiver& coder) {
    std::int32_t ch = coder.decodeInt32("c");
    bool isCodeUnit = ch >= 0 && ch <= std::numeric_limits<std::uint16_t>::max();
    return make(isCodeUnit ? static_cast<std::uint16_t>(ch) : 0, coder.decodeInt32("x1"),
                coder.decodeInt32("y1"), coder.decodeInt32("x2"), coder.decodeInt32("y2"));
}

}  // namespace folivan
