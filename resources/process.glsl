// The page warp: one triangle over the viewport, whose scissored top-left quarter is one output tile,
// sampling the tile's part of the source photo. Each fragment draws four neighbouring output pixels of a row into one pixel
// of a 32-bit unsigned RGBA target, each output pixel a word: the renderer's cost for each fragment,
// beyond its sampling, is then paid once for four pixels, and the target's rows are the output's bytes.
// Built as the vertex stage with VERTEX_SHADER defined and as the fragment stage with FRAGMENT_SHADER
// defined. Sharpening (SHARPEN) runs on the processor after the warp, so the warp draws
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
precision highp int;
precision highp sampler2D;
uniform sampler2D source;
in vec3 coords0;
in vec3 coords1;
in vec3 coords2;
in vec3 coords3;
// The four pixels, in order, as the bytes red, green, blue, alpha of each word.
layout(location = 0) out uvec4 pixels;

// A pixel at 5, 6 and 5 bits of red, green and blue, as pages have always been drawn: each channel keeps
// its top bits and repeats them below themselves (11011xxx -> 11011110); alpha is 255.
uint pixelWord(vec4 colour) {
    uvec3 c = uvec3(colour.rgb * 255.0 + 0.5);
    c = (c & uvec3(0xF8u, 0xFCu, 0xF8u)) | (c >> uvec3(5u, 6u, 5u));
    return c.r | (c.g << 8) | (c.b << 16) | 0xFF000000u;
}

void main() {
    pixels = uvec4(pixelWord(textureProj(source, coords0)), pixelWord(textureProj(source, coords1)),
                   pixelWord(textureProj(source, coords2)), pixelWord(textureProj(source, coords3)));
}
#endif
