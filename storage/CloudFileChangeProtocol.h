#pragma once
// What a page image file tells its owner: bytes read (again, after a change elsewhere), deleted
// elsewhere, open failed, save failed or succeeded. Callbacks run on the file-access thread; receivers
// that touch the screen move to the main queue themselves.

namespace folivan {

class CloudImageFile;

class CloudFileChangeProtocol {
public:
    virtual ~CloudFileChangeProtocol() = default;
    virtual void cloudFileChanged(CloudImageFile&) {}
    virtual void cloudFileDeleted(CloudImageFile&) {}
    virtual void cloudFileOpenFailed(CloudImageFile&) {}
    virtual void cloudFileSaveFailed(CloudImageFile&) {}
    virtual void cloudFileSaveSuccess(CloudImageFile&) {}
};

}  // namespace folivan
