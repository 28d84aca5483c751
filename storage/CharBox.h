#pragma once
// One recognised character with its box in the pixel frame of the recognised image (whose size the page
// keeps in ocrWidth x ocrHeight). A page's character-box file is a keyed archive of its boxes in order,
// each archived with the integer keys "c", "x1", "y1", "x2", "y2". A plain value; not thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchive.h"

namespace folivan {

class CharBox {
public:
    static constexpr const char* archiveClassName = "CharBox";

    static std::shared_ptr<CharBox> make(std::uint16_t ch, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                         std::int32_t y2);

    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    // The character keeps the low 16 bits of what is stored; a wrong-typed entry reads as 0.
    static std::shared_ptr<CharBox> initWithCoder(const platform::KeyedUnarchiver& coder);

    // Every box's character in list order, without layout (a separator gives its space). UTF-8.
    static std::string simpleConcatenatedStringFromBoxes(const std::vector<std::shared_ptr<CharBox>>& boxes);
    // The page's text with its lines and paragraphs rebuilt from the box geometry alone (see LineData).
    // UTF-8; empty for no boxes or separators only.
    static std::string concatenatedStringFromBoxes(const std::vector<std::shared_ptr<CharBox>>& boxes);
    static std::string concatenatedStringFromBoxes(
        const std::optional<std::vector<std::shared_ptr<CharBox>>>& boxes);

    // The character as one UTF-16 code unit.
    std::uint16_t ch() const { return m_ch; }
    void setCh(std::uint16_t ch) { m_ch = ch; }
    std::int32_t x1() const { return m_x1; }
    void setX1(std::int32_t x) { m_x1 = x; }
    std::int32_t y1() const { return m_y1; }
    void setY1(std::int32_t y) { m_y1 = y; }
    std::int32_t x2() const { return m_x2; }
    void setX2(std::int32_t x) { m_x2 = x; }
    std::int32_t y2() const { return m_y2; }
    void setY2(std::int32_t y) { m_y2 = y; }

    // A box at the origin stands for white space between words.
    bool isWhiteSpace() const { return m_x1 == 0 && m_y1 == 0; }
    // "ch x1 y1 x2 y2".
    std::string description() const;

private:
    std::uint16_t m_ch{ 0 };
    std::int32_t m_x1{ 0 };
    std::int32_t m_y1{ 0 };
    std::int32_t m_x2{ 0 };
    std::int32_t m_y2{ 0 };
};

}  // namespace folivan
