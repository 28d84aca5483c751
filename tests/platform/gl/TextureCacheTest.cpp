/*
 * Checks that a pixel buffer becomes a GL texture with the right size and colours, and that
 * failures give an error and no texture. The cache makes a texture from a locked buffer;
 * drawTexture then renders it into a framebuffer and reads the pixels back, since ES 2 can't read
 * a texture directly. All of it runs inside sync on a GL thread, where a context is current.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "platform/gl/GLFramebuffer.h"
#include "platform/gl/GLRenderbuffer.h"
#include "platform/gl/GLShader.h"
#include "platform/gl/GLThread.h"
#include "platform/gl/TextureCache.h"
#include "platform/graphics/PixelBuffer.h"

namespace platform {
namespace {

// Draws the texture over a width x height framebuffer and reads it back.
std::vector<std::uint8_t> drawTexture(GLuint texture, int width, int height) {
    // The position doubles as the texture coordinate, so 0 to 1 spans both the whole texture and,
    // scaled to -1 to 1, the whole viewport.
    const char* vertex =
        "attribute vec2 position; varying vec2 c;"
        "void main() { c = position; gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0); }";
    const char* fragment =
        "precision mediump float; uniform sampler2D image; varying vec2 c;"
        "void main() { gl_FragColor = texture2D(image, c); }";
    GLuint program = glCreateProgram();
    GLuint vs = GLShader::compile(GL_VERTEX_SHADER, { vertex });
    GLuint fs = GLShader::compile(GL_FRAGMENT_SHADER, { fragment });
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Takes effect only at the next link, so it comes before it.
    glBindAttribLocation(program, 0, "position");
    EXPECT_TRUE(GLShader::link(program));
    // Four bits a channel make one step 255 / 15 = 17, which is the tolerance the caller allows.
    GLRenderbuffer colour(GL_RGBA4, width, height);
    GLFramebuffer framebuffer;
    EXPECT_TRUE(framebuffer.attach(colour));
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps, without which the texture would sample as black.
    // Nearest also keeps neighbouring columns from blending.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLfloat strip[] = { 0, 0, 1, 0, 0, 1, 1, 1 };
    glEnableVertexAttribArray(0);
    // With no buffer bound, GL reads the array from this memory at the draw call, so strip has to
    // live until then.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, strip);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<std::uint8_t> pixels(4 * width * height);
    EXPECT_TRUE(framebuffer.readPixels(width, height, pixels.data()));
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return pixels;
}

TEST(TextureCacheTest, PaddedBGRAFramesUploadAsTheirOwnWidthWithColoursInPlace) {
    auto gl = GLThread::create("texture cache test", 0.5);
    ASSERT_TRUE(gl);
    gl->sync([] {
        ASSERT_TRUE(TextureCache::supportsBGRA());
        int error = -1;
        auto cache = TextureCache::create(&error);
        ASSERT_TRUE(cache);
        EXPECT_EQ(error, 0);
        // 4 x 2 pixels in rows of 6 pixels; the padding is loud green that must not show.
        auto frame = PixelBuffer::create(4, 2, 24, PixelBuffer::kFormatBGRA);
        // The lock is held from the first write until the texture is made; an unlocked buffer
        // gives no texture.
        frame->lockBaseAddress();
        std::uint8_t* bytes = frame->baseAddress();
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 6; ++x) {
                std::uint8_t* p = bytes + y * frame->bytesPerRow() + 4 * x;
                const bool padding = x >= 4;
                // Blue climbs 0, 60, 120, 180 across the columns while red stays at 255, so
                // swapped channels or shifted columns both show.
                p[0] = padding ? 0 : static_cast<std::uint8_t>(x * 60);  // blue
                p[1] = padding ? 255 : 0;
                p[2] = padding ? 0 : 255;  // red
                p[3] = 255;
            }
        }
        // The count is shared by all caches, so only its growth is checked.
        const int uploads = TextureCache::uploadCount();
        auto texture = cache->createTextureFromImage(*frame, &error);
        // Comes before the assertion, which would leave the lambda on failure with the buffer
        // still locked.
        frame->unlockBaseAddress();
        ASSERT_TRUE(texture);
        EXPECT_EQ(TextureCache::uploadCount(), uploads + 1);
        const auto pixels = drawTexture(texture->name(), 4, 2);
        for (int x = 0; x < 4; ++x) {
            // The read-back is in RGBA order, so red, byte 2 of the frame, is now byte 0, and blue
            // is byte 2. Column 2 was written with blue 120, which four bits keep as 7 x 17 = 119.
            EXPECT_NEAR(pixels[4 * x], 255, 17) << x;
            EXPECT_NEAR(pixels[4 * x + 1], 0, 17) << x;
            EXPECT_NEAR(pixels[4 * x + 2], x * 60, 17) << x;
        }
        cache->flush();
    });
}

TEST(TextureCacheTest, CreationCanBeMadeToFailAndAnUnlockedBufferGivesNoTexture) {
    auto gl = GLThread::create("texture cache test", 0.5);
    ASSERT_TRUE(gl);
    gl->sync([] {
        int error = 0;
        TextureCache::setCreationFailureForTesting(-12);
        EXPECT_FALSE(TextureCache::create(&error));
        EXPECT_EQ(error, -12);
        // The forced failure outlasts the call, so it is cleared before a cache is really made.
        TextureCache::setCreationFailureForTesting(0);
        auto cache = TextureCache::create(&error);
        ASSERT_TRUE(cache);
        // Left unlocked on purpose; its rows are 4 pixels of 4 bytes, without padding.
        auto frame = PixelBuffer::create(4, 4, 16, PixelBuffer::kFormatBGRA);
        EXPECT_FALSE(cache->createTextureFromImage(*frame, &error));
        EXPECT_NE(error, 0);
    });
}

}  // namespace
}  // namespace platform
