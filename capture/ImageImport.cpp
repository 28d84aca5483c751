#include "capture/ImageImport.h"

#include "core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ImageView.h"

namespace folivan {

ImageImport& ImageImport::instance() {
    static ImageImport* shared = new ImageImport();
    return *shared;
}

void ImageImport::setMultipageImport(bool multipage) {
    m_documentUUID.reset();
    m_multipageImport = multipage;
}

void ImageImport::setDocumentUUID(const std::optional<std::string>& uuid) {
    if (!uuid) {
        m_documentUUID.reset();
        return;
    }
    setMultipageImport(true);
    m_documentUUID = uuid;
    KES_LOG("Importing more documents to lastUUID: %@", *uuid);
}

void ImageImport::push(const std::shared_ptr<platform::NavigationController>& navigation,
                       const std::shared_ptr<platform::Image>& image,
                       const std::optional<platform::Value>& metadata) {
    m_wasSaved = false;
    m_image = image;
    m_metadata = metadata;
    if (!navigation) return;
    if (auto* visible = navigation->visibleViewController()) m_homeController = visible->shared_from_this();
    auto screen = std::make_shared<platform::ViewController>();
    screen->setTitle(platform::localized("Manual Crop"));
    auto picture = std::make_shared<platform::ImageView>(image);
    picture->setContentMode(platform::ContentMode::ScaleAspectFit);
    picture->setFrame(screen->view()->bounds());
    picture->setAutoresizingMask(platform::View::FlexibleWidth | platform::View::FlexibleHeight);
    screen->view()->addSubview(picture);
    navigation->setNavigationBarHidden(false, true);
    navigation->pushViewController(screen, true);
}

void ImageImport::resetForTesting() { *this = ImageImport(); }

}  // namespace folivan
