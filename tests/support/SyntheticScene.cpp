/*
 * Draws the described scene once into a buffer and fills an image record that points at that
 * buffer instead of holding a copy.
 */
#include "tests/support/SyntheticScene.h"

namespace folivan::testing {

SyntheticScene::SyntheticScene(const SceneDescription& description) : m_description(description) {
    const platform::SceneRenderer renderer(description);
    const std::size_t bytesPerRow = renderer.bytesPerRow();
    // Sized before the drawing and not resized afterwards, since the record keeps the buffer's
    // address.
    m_pixels.assign(bytesPerRow * description.height, 0);
    renderer.draw(m_pixels.data(), bytesPerRow);
    m_record = kes_image_struct{};
    m_record.data = m_pixels.data();
    m_record.retainCount = 1;
    m_record.ownsData = 0;
    m_record.width = description.width;
    m_record.height = description.height;
    m_record.bytesPerRow = static_cast<std::uint32_t>(bytesPerRow);
    m_record.dataSize = static_cast<std::uint32_t>(m_pixels.size());
    m_record.pixelFormat = description.pixelFormat;
}

}  // namespace folivan::testing
