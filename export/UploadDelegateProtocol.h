#pragma once
// How a worker reports to the upload queue: a failure to reach the service, a failed transmission, or a
// finished upload. Called on the upload queue's thread.

#include <string>

namespace folivan {

class UploadWorkerProtocol;

class UploadDelegateProtocol {
public:
    virtual ~UploadDelegateProtocol() = default;
    virtual void uploadConnectError(UploadWorkerProtocol& worker, const std::string& error,
                                    const std::string& shortMessage) = 0;
    virtual void uploadTransmitError(UploadWorkerProtocol& worker, const std::string& error,
                                     const std::string& shortMessage) = 0;
    virtual void uploadDone(UploadWorkerProtocol& worker) = 0;
};

}  // namespace folivan
