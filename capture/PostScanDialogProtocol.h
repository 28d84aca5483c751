#pragma once
// What the post-scan dialog tells its host: the user's choice after a shot (1 new document, 2 add page,
// 3 view document). repeat is always false. Main thread.

namespace folivan {

class PostScanDialogProtocol {
public:
    static constexpr int newDocument = 1;
    static constexpr int addPage = 2;
    static constexpr int viewDocument = 3;

    virtual ~PostScanDialogProtocol() = default;
    virtual void postScanActionSelected(int action, bool repeat) = 0;
};

}  // namespace folivan
