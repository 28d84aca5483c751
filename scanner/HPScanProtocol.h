#pragma once
// What the transport and the discovery objects ask of their master, the engine. Main thread only.

#include <cstddef>
#include <cstdint>

#include "scanner/HPScanHTTP.h"

namespace folivan {

class HPScanProtocol {
public:
    virtual ~HPScanProtocol() = default;
    // One complete reply; body and record are valid only during the call.
    virtual void getMessage(const std::uint8_t* body, size_t length, const HPScanHTTP& http) = 0;
    // An exchange or connect failed; the transport disconnects right after.
    virtual void exchangeFailed() {}
};

}  // namespace folivan
