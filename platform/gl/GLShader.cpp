/*
 * Loads shader text, compiles it and links programs, sending the driver's log to the console on
 * failure. compile() returns a shader the caller must attach to a program before calling link().
 * The class keeps no state, so the results live only in the GL names.
 */
#include "platform/gl/GLShader.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/gl/GLErrors.h"

namespace platform {
namespace {

// Shader sources are a few kilobytes; a larger file is not one.
constexpr size_t kMaxSourceBytes = 1 << 20;

// Serves shaders and programs alike, since their query and log functions take the same arguments.
template <class Query, class Log>
std::string infoLog(GLuint name, Query query, Log log) {
    GLint length = 0;
    query(name, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero: 1 means an empty log, and a length of 6 leaves 5 characters
    // after the resize.
    if (length <= 1) return {};
    std::string text(static_cast<size_t>(length), '\0');
    log(name, length, nullptr, text.data());
    text.resize(static_cast<size_t>(length - 1));
    return text;
}

}  // namespace

std::string GLShader::resourcePath(const std::string& name) { return Bundle::pathForResource(name, "glsl"); }

std::optional<std::string> GLShader::readSource(const std::string& path) {
    std::optional<Data> bytes = readFile(path, kMaxSourceBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

GLuint GLShader::compile(GLenum type, const std::vector<std::string>& sources) {
    std::vector<const GLchar*> strings;
    std::vector<GLint> lengths;
    for (const std::string& source : sources) {
        // These pointers refer to the caller's strings; GL copies the text in glShaderSource, so
        // they need not last longer.
        strings.push_back(source.data());
        lengths.push_back(static_cast<GLint>(source.size()));
    }
    GLuint shader = glCreateShader(type);
    if (!shader) {
        // Called only to put the pending error on the console.
        glSucceeded("glCreateShader");
        return 0;
    }
    glShaderSource(shader, static_cast<GLsizei>(strings.size()), strings.data(), lengths.data());
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // Bad source raises no GL error, so the compile status must be tested as well.
    if (!glSucceeded("glCompileShader") || compiled != GL_TRUE) {
        Console::write("Shader compile log:\n" + infoLog(shader, glGetShaderiv, glGetShaderInfoLog));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool GLShader::link(GLuint program) {
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!glSucceeded("glLinkProgram") || linked != GL_TRUE) {
        Console::write("Program link log:\n" + infoLog(program, glGetProgramiv, glGetProgramInfoLog));
        // The program is not deleted here; it stays with the caller.
        return false;
    }
    return true;
}

}  // namespace platform
