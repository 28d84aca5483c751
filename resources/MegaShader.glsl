// The preview view's programs, one file for both stages: the view defines VERTEX_SHADER or
// FRAGMENT_SHADER, a display size and the macros of each program.

#ifdef VERTEX_SHADER
attribute vec4 position;
#ifndef NOTEXTURE
attribute vec2 textureCoordinateIn;
varying vec2 textureCoordinate;
#endif
#ifdef MASK
attribute vec2 maskCoordinateIn;
varying vec2 maskCoordinate;
#endif
void main() {
    gl_Position = position;
#ifdef SHORT_DISPLAY
    gl_PointSize = 6.0;
#else
    gl_PointSize = 8.0;
#endif
#ifndef NOTEXTURE
    textureCoordinate = textureCoordinateIn;
#endif
#ifdef MASK
    maskCoordinate = maskCoordinateIn;
#endif
}
#endif

#ifdef FRAGMENT_SHADER
precision mediump float;
#ifdef NOTEXTURE
void main() {
#ifdef BORDER
    gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);
#else
    gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0);
#endif
}
#else
uniform sampler2D image;
varying vec2 textureCoordinate;
#ifdef MASK
uniform sampler2D mask;
varying vec2 maskCoordinate;
#endif
#ifdef BLUR
uniform float blurImageHeight;
#endif
void main() {
#ifdef BLUR
    float offset = 3.0 / max(blurImageHeight, 1.0);
    vec4 colour = (texture2D(image, textureCoordinate) + texture2D(image, textureCoordinate + vec2(offset, 0.0)) +
                   texture2D(image, textureCoordinate - vec2(offset, 0.0)) +
                   texture2D(image, textureCoordinate + vec2(0.0, offset)) +
                   texture2D(image, textureCoordinate - vec2(0.0, offset))) / 5.0;
    colour.rgb *= 0.45;
#else
    vec4 colour = texture2D(image, textureCoordinate);
#endif
#ifdef NOCOLOR
    float grey = dot(colour.rgb, vec3(0.299, 0.587, 0.114));
    colour = vec4(grey, grey, grey, colour.a);
#endif
#ifdef WHITEN
    // The whitened page: paper lifted towards white, ink kept dark.
    colour.rgb = min(colour.rgb * 1.35 + 0.08, 1.0);
#endif
#ifdef BCKGRND
    colour.rgb *= 0.45;
#endif
#ifdef MASK
    colour *= texture2D(mask, maskCoordinate).r;
#endif
    gl_FragColor = colour;
}
#endif
#endif
