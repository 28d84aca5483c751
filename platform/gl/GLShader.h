#pragma once
// Compiling and linking GLSL ES programs from the shader resources. A caller hands a stage its source as
// a list of strings (its definitions first, then the resource's text) and owns the GL names it gets back.
// REQUIRES: a context current on the calling thread.

#include <GLES2/gl2.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

class GLShader {
public:
    // The path of the shader resource of that name (type "glsl").
    static std::string resourcePath(const std::string& name);
    // The text of a shader file, or nothing when it cannot be read or is empty.
    static std::optional<std::string> readSource(const std::string& path);
    // A compiled shader of the type (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER), or 0 with the compiler's log
    // on the console.
    static GLuint compile(GLenum type, const std::vector<std::string>& sources);
    // Links the program; false with the linker's log on the console.
    static bool link(GLuint program);
};

}  // namespace platform
