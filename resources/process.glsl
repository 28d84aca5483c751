// The page warp: the unit square drawn over the whole viewport of one output tile, sampling the tile's
// part of the source photo. Built as the vertex stage with VERTEX_SHADER defined and as the fragment
// stage with FRAGMENT_SHADER defined. Sharpening (SHARPEN) runs on the processor after the warp, so the
// warp draws the same with or without it.

#ifdef VERTEX_SHADER
attribute vec2 inPosition;
// The texture position multiplied by its perspective weight, and the weight: interpolated linearly over
// the tile and divided in the fragment stage, this follows the perspective exactly.
attribute vec3 inCoords;
uniform mat4 projection;
varying vec3 coords;

void main() {
    coords = inCoords;
    // The matrix arrives row by row in GL's column order, so it applies from the right.
    gl_Position = vec4(inPosition, 0.0, 1.0) * projection;
}
#endif

#ifdef FRAGMENT_SHADER
#ifdef GL_FRAGMENT_PRECISION_HIGH
// A tile's texture is up to 1024 texels wide: medium precision could not address single texels.
precision highp float;
precision highp sampler2D;
#else
precision mediump float;
#endif
uniform sampler2D source;
varying vec3 coords;

void main() {
    gl_FragColor = texture2DProj(source, coords);
}
#endif
