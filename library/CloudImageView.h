#pragma once
// An image view showing the picture of one page image file: a spinner until the file delivers, then the
// picture fitted into the bounds with a soft shadow under the visible picture. It hears the file's
// callbacks (any thread) and passes them on to its own delegate. Made on any thread with make(); its
// view state changes only on the main thread. The thumbnail tile owns it.

#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "storage/CloudFileChangeProtocol.h"
#include "storage/CloudImageFile.h"

namespace folivan {

class CloudImageView : public platform::ImageView, public CloudFileChangeProtocol {
public:
    // A view for the file, its spinner made and turning (on the main thread, the caller waiting).
    static std::shared_ptr<CloudImageView> initWithCloudImage(const std::shared_ptr<CloudImageFile>& file);
    // A view made from an interface layout: it skips the size checks of its layout.
    static std::shared_ptr<CloudImageView> initWithCoder();
    ~CloudImageView() override;

    // Takes the view off the file held so far, so that file's later callbacks reach nobody.
    void setCloudImage(const std::shared_ptr<CloudImageFile>& file);
    std::shared_ptr<CloudImageFile> cloudImage() const;
    // The held file's page UUID.
    std::string imgUUID() const;
    void beginOpen();

    std::shared_ptr<CloudFileChangeProtocol> delegate() const;
    void setDelegate(std::weak_ptr<CloudFileChangeProtocol> delegate);

    // The picture, with the spinner stopped for a picture and turning again for none. Main thread.
    void setImage(std::shared_ptr<const platform::Image> image);
    void layoutSubviews() override;
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return m_spinner; }
    std::string typeName() const override { return "CloudImageView"; }

    void cloudFileChanged(CloudImageFile& file) override;
    void cloudFileDeleted(CloudImageFile& file) override;
    void cloudFileOpenFailed(CloudImageFile& file) override;

private:
    void doInit();
    // Whether the callback comes from the file held now.
    bool holds(const CloudImageFile& file) const;
    std::shared_ptr<CloudImageView> self();

    mutable std::mutex m_mutex;
    std::shared_ptr<CloudImageFile> m_cloudImage;
    std::weak_ptr<CloudFileChangeProtocol> m_delegate;
    std::shared_ptr<platform::ActivityIndicatorView> m_spinner;
    bool m_fromDesigner{ false };
};

}  // namespace folivan
