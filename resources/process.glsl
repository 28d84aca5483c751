// The page warp: the unit square drawn over the whole viewport of one output tile, sampling the tile's
// part of the source photo. Each fragment draws four neighbouring output pixels of a row, one into each
// colour target: the renderer's cost for each fragment, beyond its sampling, is then paid once for four
// pixels. Built as the vertex stage with VERTEX_SHADER defined and as the fragment stage with
// FRAGMENT_SHADER defined. Sharpening (SHARPEN) runs on the processor after the warp, so the warp draws
// the same with or without it.

#ifdef VERTEX_SHADER
in vec2 inPosition;
// For each of the four pixels, its texture position multiplied by its perspective weight, and the weight:
// interpolated linearly over the tile and divided in the fragment stage, this follows the perspective
// exactly.
in vec3 inCoords0;
in vec3 inCoords1;
in vec3 inCoords2;
in vec3 inCoords3;
uniform mat4 projection;
out vec3 coords0;
out vec3 coords1;
out vec3 coords2;
out vec3 coords3;

void main() {
    coords0 = inCoords0;
    coords1 = inCoords1;
    coords2 = inCoords2;
    coords3 = inCoords3;
    // The matrix arrives row by row in GL's column order, so it applies from the right.
    gl_Position = vec4(inPosition, 0.0, 1.0) * projection;
}
#endif

#ifdef FRAGMENT_SHADER
// A tile's texture is up to 1024 texels wide: medium precision could not address single texels.
precision highp float;
precision highp sampler2D;
uniform sampler2D source;
in vec3 coords0;
in vec3 coords1;
in vec3 coords2;
in vec3 coords3;
layout(location = 0) out vec4 pixel0;
layout(location = 1) out vec4 pixel1;
layout(location = 2) out vec4 pixel2;
layout(location = 3) out vec4 pixel3;

void main() {
    pixel0 = textureProj(source, coords0);
    pixel1 = textureProj(source, coords1);
    pixel2 = textureProj(source, coords2);
    pixel3 = textureProj(source, coords3);
}
#endif
