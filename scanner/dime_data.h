#pragma once
// One DIME record of a retrieve-image reply as the engine reads it: flags and lengths from the record
// header, zero-terminated copies of its ID and TYPE (freed by discardDIME), and its data seen in place in
// the reply body, which outlives the record. Main thread only.

#include <cstdint>

namespace folivan {

struct dime_data {
    std::int32_t typeFormat;
    bool messageBegin;
    bool messageEnd;
    bool chunkFlag;
    char* recordId;
    char* recordType;
    std::uint8_t parsed;
    const std::uint8_t* nextRecord;
    const std::uint8_t* recordData;
    std::uint16_t optionsLength;
    std::uint16_t idLength;
    std::uint16_t typeLength;
    std::uint32_t dataLength;
};

}  // namespace folivan
