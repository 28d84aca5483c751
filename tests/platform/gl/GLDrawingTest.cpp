#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/gl/GLErrors.h"
#include "platform/gl/GLFramebuffer.h"
#include "platform/gl/GLRenderbuffer.h"
#include "platform/gl/GLShader.h"
#include "platform/gl/GLTexture.h"
#include "platform/gl/GLThread.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

const char* kVertexSource = R"(
attribute vec2 position;
varying vec2 coordinate;
void main() {
    coordinate = position;
    gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragmentSource = R"(
precision mediump float;
uniform sampler2D image;
varying vec2 coordinate;
void main() { gl_FragColor = texture2D(image, coordinate); }
)";

// Every test draws on one GL thread of its own.
class GLDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_glThread = GLThread::create("drawing test", 0.5);
        ASSERT_TRUE(m_glThread);
        ConsoleCapture::start();
    }

    void onGL(const std::function<void()>& work) { m_glThread->sync(work); }

    std::unique_ptr<GLThread> m_glThread;
};

// A 4 x 4 picture with a different colour in every pixel; alpha 0 throughout.
std::vector<std::uint8_t> colourfulPixels() {
    std::vector<std::uint8_t> pixels(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
        pixels[4 * i] = static_cast<std::uint8_t>(i * 16);
        pixels[4 * i + 1] = static_cast<std::uint8_t>(255 - i * 13);
        pixels[4 * i + 2] = static_cast<std::uint8_t>((i * 71) % 256);
    }
    return pixels;
}

// Draws the unit square with the program (its position attribute at location 0) over a side x side
// viewport; false when GL fails.
bool drawSquare(GLuint program, int side) {
    glViewport(0, 0, side, side);
    glUseProgram(program);
    const GLfloat square[] = { 0, 0, 1, 0, 0, 1, 1, 1 };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, square);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return glSucceeded("drawing");
}

// The vertex stage of the GLSL ES 3 tests: the unit square over the viewport.
const char* kSquareVertexSource =
    "#version 300 es\nin vec2 position;\n"
    "void main() { gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0); }\n";

// Links a program of the square's vertex stage and the fragment source, position at attribute 0; 0 when
// either stage or the link fails.
GLuint squareProgram(const std::string& fragmentSource) {
    GLuint vertex = GLShader::compile(GL_VERTEX_SHADER, { kSquareVertexSource });
    GLuint fragment = GLShader::compile(GL_FRAGMENT_SHADER, { fragmentSource });
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "position");
    const bool linked = vertex && fragment && GLShader::link(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (linked) return program;
    glDeleteProgram(program);
    return 0;
}

// Draws the texture over a 4 x 4 RGB565 target, one fragment on each texel centre, and hands the bound
// framebuffer to read; false when any part fails.
bool drawFourByFour(const GLTexture& texture, const std::function<bool(const GLFramebuffer&)>& read) {
    GLuint vertex = GLShader::compile(GL_VERTEX_SHADER, { kVertexSource });
    GLuint fragment = GLShader::compile(GL_FRAGMENT_SHADER, { "#define UNUSED 1\n", kFragmentSource });
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "position");
    bool drawn = vertex && fragment && GLShader::link(program);
    GLRenderbuffer target(GL_RGB565, 4, 4);
    GLFramebuffer framebuffer;
    drawn =
        drawn && texture.isValid() && target.isValid() && framebuffer.isValid() && framebuffer.attach(target);
    if (drawn) {
        glBindTexture(GL_TEXTURE_2D, texture.name());
        drawn = drawSquare(program, 4) && read(framebuffer);
    }
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return drawn;
}

// The picture back to one step of five and six bits (GL may dither), opaque.
void expectSameToRgb565(const std::uint8_t* back, const std::uint8_t* source) {
    EXPECT_NEAR(back[0], source[0], 9);
    EXPECT_NEAR(back[1], source[1], 5);
    EXPECT_NEAR(back[2], source[2], 9);
    EXPECT_EQ(back[3], 255);
}

// The texture drawn over a 4 x 4 RGB565 target and read back: each fragment lands on one texel centre,
// so the picture returns as it was, to one step of five and six bits, opaque, GL's bottom row first.
TEST_F(GLDrawingTest, TextureDrawnIntoAnRGB565TargetReadsBackOpaqueAndInOrder) {
    std::vector<std::uint8_t> source = colourfulPixels();
    std::vector<std::uint8_t> back(source.size(), 7);
    bool drawn = false;
    onGL([&] {
        GLTexture texture(4, 4, source.data());
        drawn = drawFourByFour(texture, [&](const GLFramebuffer& framebuffer) {
            return framebuffer.readPixels(4, 4, back.data());
        });
    });
    ASSERT_TRUE(drawn);
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE("pixel " + std::to_string(i));
        expectSameToRgb565(&back[4 * i], &source[4 * i]);
    }
}

// With row lengths, a box of a larger picture goes up without being copied out, and the drawing comes
// back, two rows at a time, into a box of another larger picture, leaving the rest of it as it was.
TEST_F(GLDrawingTest, BoxesOfLargerPicturesGoUpAndComeBackInPlace) {
    const int sourceWidth = 6, sourceHeight = 5, outputWidth = 7, outputHeight = 6;
    std::vector<std::uint8_t> source(4 * sourceWidth * sourceHeight);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 % 251);
    std::vector<std::uint8_t> output(4 * outputWidth * outputHeight, 7);
    bool drawn = false;
    onGL([&] {
        GLTexture texture(4, 4, nullptr);
        drawn = texture.replace(0, 0, 4, 4, &source[4 * (1 * sourceWidth + 1)], sourceWidth) &&
                drawFourByFour(texture, [&](const GLFramebuffer& framebuffer) {
                    return framebuffer.readPixels(4, 2, &output[4 * (2 * outputWidth + 3)], outputWidth) &&
                           framebuffer.readPixels(4, 2, &output[4 * (4 * outputWidth + 3)], outputWidth, 2);
                });
    });
    ASSERT_TRUE(drawn);
    for (int y = 0; y < outputHeight; ++y) {
        for (int x = 0; x < outputWidth; ++x) {
            SCOPED_TRACE("output pixel " + std::to_string(x) + "," + std::to_string(y));
            const std::uint8_t* pixel = &output[4 * (y * outputWidth + x)];
            if (x >= 3 && y >= 2 && y < 6) {
                expectSameToRgb565(pixel, &source[4 * ((y - 2 + 1) * sourceWidth + x - 3 + 1)]);
            } else {
                EXPECT_EQ(std::vector<int>(pixel, pixel + 4), std::vector<int>(4, 7));
            }
        }
    }
}

TEST_F(GLDrawingTest, ShaderAndProgramFailuresAnswerNothingAndLogWhy) {
    GLuint broken = 1;
    bool linked = true;
    onGL([&] {
        broken = GLShader::compile(GL_FRAGMENT_SHADER, { "void main() { gl_FragColor = undefinedThing; }" });
        GLuint empty = glCreateProgram();
        linked = GLShader::link(empty);
        glDeleteProgram(empty);
    });
    EXPECT_EQ(broken, 0u);
    EXPECT_FALSE(linked);
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("undefinedThing"));
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("Program link log"));
}

// A 32-bit unsigned target keeps every bit of the words a fragment writes, and a box of it comes back
// in place into a larger picture, 16 bytes a pixel, leaving the rest of the picture as it was.
TEST_F(GLDrawingTest, WordTargetsComeBackWordForWordIntoABoxOfALargerPicture) {
    // Each word tells its pixel's column and row and its place, with the top bit set.
    const std::string fragmentSource =
        "#version 300 es\nprecision highp float;\nprecision highp int;\n"
        "layout(location = 0) out uvec4 words;\n"
        "void main() { uint at = uint(gl_FragCoord.x) | (uint(gl_FragCoord.y) << 8);\n"
        "              words = uvec4(0x80000000u) | uvec4(at, at << 16, at + 0x1000u, ~at); }\n";
    auto word = [](int x, int y, int place) {
        const std::uint32_t at = std::uint32_t(x) | std::uint32_t(y) << 8;
        const std::uint32_t words[] = { at, at << 16, at + 0x1000u, ~at };
        return words[place] | 0x80000000u;
    };
    const int pictureWidth = 5, pictureHeight = 4;
    std::vector<std::uint32_t> picture(4 * pictureWidth * pictureHeight, 7);
    bool drawn = false;
    onGL([&] {
        GLuint program = squareProgram(fragmentSource);
        GLRenderbuffer target(GL_RGBA32UI, 4, 4);
        GLFramebuffer framebuffer;
        drawn = program && framebuffer.attach(target);
        // Columns 1 and 2 of rows 1 to 3 go to column 2 of the picture's rows 0 to 2.
        drawn = drawn && drawSquare(program, 4) &&
                framebuffer.readWords(1, 1, 2, 3, &picture[4 * 2], pictureWidth);
        glDeleteProgram(program);
    });
    ASSERT_TRUE(drawn);
    for (int y = 0; y < pictureHeight; ++y) {
        for (int x = 0; x < pictureWidth; ++x) {
            SCOPED_TRACE("picture pixel " + std::to_string(x) + "," + std::to_string(y));
            for (int place = 0; place < 4; ++place) {
                const bool inBox = x >= 2 && x < 4 && y < 3;
                EXPECT_EQ(picture[size_t(4 * (y * pictureWidth + x) + place)],
                          inBox ? word(x - 1, y + 1, place) : 7u);
            }
        }
    }
}

TEST_F(GLDrawingTest, ObjectsGLRefusesAreInvalidAndSaySo) {
    bool texture = true, renderbuffer = true, attached = true;
    onGL([&] {
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        texture = GLTexture(largest + 1, 1, nullptr).isValid();
        renderbuffer = GLRenderbuffer(GL_RGB565, -1, 4).isValid();
        // A target without any pixels leaves the framebuffer incomplete.
        GLFramebuffer framebuffer;
        GLRenderbuffer empty(GL_RGB565, 0, 0);
        attached = framebuffer.attach(empty);
    });
    EXPECT_FALSE(texture);
    EXPECT_FALSE(renderbuffer);
    EXPECT_FALSE(attached);
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("GL error 0x0501 after making a texture"));
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("Framebuffer incomplete"));
}

TEST_F(GLDrawingTest, ErrorChecksDrainEveryFlagOnce) {
    bool first = true, second = false;
    onGL([&] {
        glBindTexture(GL_FRAMEBUFFER, 0);
        first = glSucceeded("binding nonsense");
        second = glSucceeded("nothing");
    });
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("GL error 0x0500 after binding nonsense"));
}

TEST(GLShaderTest, SourcesComeFromResourceFilesThatExistAndHaveText) {
    std::string folder = folivan::testing::makeTemporaryFolder("gl-shader");
    ASSERT_TRUE(writeFileAtomically(folder + "/empty.glsl", {}));
    EXPECT_FALSE(GLShader::readSource(folder + "/empty.glsl"));
    EXPECT_FALSE(GLShader::readSource(folder + "/missing.glsl"));
    EXPECT_TRUE(GLShader::readSource(GLShader::resourcePath("process")));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace platform
