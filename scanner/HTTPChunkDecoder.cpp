/*
 * Strips chunk framing with a state machine that looks at one byte at a time, except for chunk
 * data, which it copies in runs. A chunk goes from its size line through data and closing CR LF
 * back to the next size line; size zero leads through the trailer lines to Done. All progress
 * lives in members, so a piece may end anywhere, even between a CR and its LF, and the next feed()
 * goes on from there. Pieces must therefore be fed in order.
 */
#include "scanner/HTTPChunkDecoder.h"

#include <algorithm>

namespace folivan {
namespace {

// Extensions and trailer lines carry nothing we use; a peer sending more than this is not a scanner.
constexpr size_t maxLineBytes = 8192;

// The value 0 to 15 of a hex digit, or -1, which is how the size line finds its end.
int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool HTTPChunkDecoder::fail() {
    m_state = State::Failed;
    return false;
}

bool HTTPChunkDecoder::feed(const std::uint8_t* bytes, size_t length, std::vector<std::uint8_t>& body) {
    size_t i = 0;
    while (i < length) {
        const std::uint8_t c = bytes[i];
        switch (m_state) {
            case State::Size:
                if (int digit = hexValue(c); digit >= 0) {
                    m_size = m_size * 16 + static_cast<unsigned>(digit);
                    ++m_digits;
                    // Checked at each digit, so an endless size is refused as soon as it passes
                    // what is left of the limit, while leading zeros cost nothing. With a limit of
                    // 100 and 90 bytes decoded, "A" passes and "B" fails. m_decoded never exceeds
                    // m_maxBody, so the subtraction cannot wrap.
                    if (m_size > m_maxBody - m_decoded) return fail();
                } else if (m_digits == 0) {
                    // A size line without digits must not read as size 0, which would end the body
                    // early.
                    return fail();
                } else if (c == '\r') {
                    m_state = State::SizeLF;
                } else if (c == ';' || c == ' ' || c == '\t') {
                    m_state = State::Extension;
                    m_lineBytes = 0;
                } else {
                    return fail();
                }
                ++i;
                break;
            case State::Extension:
                if (c == '\r')
                    m_state = State::SizeLF;
                else if (c == '\n' || ++m_lineBytes > maxLineBytes)
                    return fail();
                ++i;
                break;
            case State::SizeLF:
                if (c != '\n') return fail();
                m_remaining = m_size;
                m_state = m_size == 0 ? State::TrailerStart : State::Data;
                ++i;
                break;
            case State::Data: {
                // Takes the rest of the chunk or of the input, whichever is shorter: with 10 bytes
                // due and 4 at hand it copies 4 and stays in Data with 6 remaining.
                size_t take = static_cast<size_t>(std::min<std::uint64_t>(m_remaining, length - i));
                body.insert(body.end(), bytes + i, bytes + i + take);
                m_decoded += take;
                m_remaining -= take;
                i += take;
                if (m_remaining == 0) m_state = State::DataCR;
                break;
            }
            case State::DataCR:
                if (c != '\r') return fail();
                m_state = State::DataLF;
                ++i;
                break;
            case State::DataLF:
                if (c != '\n') return fail();
                m_state = State::Size;
                // Both are cleared for the next size line; an old digit count would let an empty
                // line pass as a size.
                m_size = 0;
                m_digits = 0;
                ++i;
                break;
            case State::TrailerStart:
                m_lineBytes = 0;
                // A CR at the start of a line means the empty line that ends the body; any other
                // byte opens a trailer line, whose content is skipped.
                m_state = c == '\r' ? State::FinalLF : State::Trailer;
                if (c == '\n') return fail();
                ++i;
                break;
            case State::Trailer:
                if (c == '\r')
                    m_state = State::TrailerLF;
                else if (c == '\n' || ++m_lineBytes > maxLineBytes)
                    return fail();
                ++i;
                break;
            case State::TrailerLF:
                if (c != '\n') return fail();
                m_state = State::TrailerStart;
                ++i;
                break;
            case State::FinalLF:
                if (c != '\n') return fail();
                m_state = State::Done;
                ++i;
                break;
            case State::Done:
                return true;
            case State::Failed:
                return false;
        }
    }
    // An empty piece skips the loop, so an earlier failure has to be reported here as well.
    return m_state != State::Failed;
}

}  // namespace folivan
