#pragma once
// The record of one scanner reply that the transport fills from the reply header and hands to the
// engine with the body; cleared for every connection. Main thread only.

#include <cstdint>

namespace folivan {

struct HPScanHTTP {
    std::uint32_t size;       // header length with its blank line; 0 until a header is read
    std::uint32_t chunkRead;  // bytes of the current chunk consumed
    std::uint32_t chunkSize;  // declared size of the current chunk; 0 between chunks
    bool chunked;
    bool close;
    std::uint16_t status;
    char header[1024];      // the header's first 1023 bytes, zero-terminated
    char contentType[255];  // the media type without parameters, zero-terminated
};

}  // namespace folivan
