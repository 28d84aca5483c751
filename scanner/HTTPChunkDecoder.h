#pragma once
// Undoes HTTP/1.1 chunked transfer coding, fed in pieces of any size: hex sizes of any length (leading
// zeros, either case), chunk extensions and trailers; every line ends in CR LF. Bad framing or a body
// that would pass its limit fails the decoding for good. Pure; one per reply; any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace folivan {

class HTTPChunkDecoder {
public:
    explicit HTTPChunkDecoder(size_t maxBody) : m_maxBody(maxBody) {}

    // Appends the data of the chunks in bytes to body; answers false once decoding has failed.
    // Bytes after the last chunk's trailers are ignored.
    bool feed(const std::uint8_t* bytes, size_t length, std::vector<std::uint8_t>& body);

    // The last chunk and its trailers have been read.
    bool finished() const { return m_state == State::Done; }
    bool failed() const { return m_state == State::Failed; }
    // Declared size of the chunk in progress (0 between chunks) and how much of it has been read.
    std::uint64_t chunkSize() const { return m_state == State::Data ? m_size : 0; }
    std::uint64_t chunkRead() const { return m_state == State::Data ? m_size - m_remaining : 0; }

private:
    enum class State {
        Size,
        Extension,
        SizeLF,
        Data,
        DataCR,
        DataLF,
        TrailerStart,
        Trailer,
        TrailerLF,
        FinalLF,
        Done,
        Failed
    };
    bool fail();

    size_t m_maxBody;
    size_t m_decoded{ 0 };
    State m_state{ State::Size };
    std::uint64_t m_size{ 0 };
    std::uint64_t m_remaining{ 0 };
    size_t m_digits{ 0 };
    size_t m_lineBytes{ 0 };
};

}  // namespace folivan
