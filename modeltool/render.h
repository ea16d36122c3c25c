// kro render: pictures of models, drawn with the library's kroDraw and no display, written as PNG.
//
// A picture is drawn into an offscreen framebuffer of the one OpenGL context of the run (offscreen.cpp)
// and read back as RGBA rows, the bottom row first as OpenGL gives them; png.cpp writes them out. The
// benchmarks time the same steps in process.
#pragma once

#include "modeltool/modeltool.h"

// ---- Offscreen drawing (offscreen.cpp) -----------------------------------------------------------------
// Starts an OpenGL compatibility context on EGL's surfaceless platform: no X server, no $DISPLAY. False,
// with the reason said, when the system has none.
bool offscreen_start(void);
// The widest and tallest frame the implementation draws: the least of its renderbuffer and viewport
// limits. Needs a started context.
int offscreen_limit(void);
// Makes (or keeps, for the same size) the width x height frame that drawing goes to, and sets the
// viewport to it. False, with the reason said, when the implementation cannot make it.
// Needs: 1 <= width, height <= offscreen_limit().
bool offscreen_frame(int width, int height);
// Resolves the frame's samples and reads its RGBA bytes into pixels, the bottom row first, each row
// starting row_length pixels after the one below it.
void offscreen_read(unsigned char* pixels, int row_length);
// Releases the frame and the context.
void offscreen_end(void);

// ---- PNG (png.cpp) -------------------------------------------------------------------------------------
// Writes width x height RGBA pixels, the bottom row first, as a PNG file to fd: RGBA when alpha, else RGB
// with the fourth bytes left out. Returns 0, or the errno of the write that failed (ENOMEM when libpng
// could not get memory). fd stays open.
int png_write(int fd, const unsigned char* pixels, int width, int height, bool alpha);

// ---- Pictures (render.cpp) -----------------------------------------------------------------------------
enum _shading
{
    SHADING_SMOOTH, // vertex normals, shaded across each triangle
    SHADING_FLAT,   // facet normals, one colour per triangle
    SHADING_WIRE,   // the triangles' edges, lit with the vertex normals
};

// How a picture is drawn.
struct _picture
{
    int width, height;
    double azimuth, elevation; // degrees; 0, 0 looks along -z at the model's front
    int material;              // into material_presets (frame/presets.h), or -1 for the model's own
    _shading shading;
    float background[4]; // RGBA, not premultiplied
};

// The picture with no option given.
extern const _picture default_picture;

// Prepares a model read for a picture as the tutors prepare it: unitized, facet normals, vertex normals
// at their crease angle of 90 degrees. False for a model with no triangles to draw.
// Needs: model.
bool picture_prepare(_KROmodel* model);

// Clears the current frame to the background and draws the prepared model into it, lit as the
// light-and-material tutor starts and framed so that the whole model shows; null draws the background
// alone. Needs: a frame of picture->width x picture->height made by offscreen_frame.
void picture_draw(_KROmodel* model, const _picture* picture);

// Reads the frame as offscreen_read does, into RGBA that is not premultiplied: where the background is
// not opaque, a pixel's colour is the model's alone and its alpha how much of it covers the pixel.
void picture_read(const _picture* picture, unsigned char* pixels, int row_length);

// Whether the written file needs its alpha channel: when the background is not opaque.
bool picture_alpha(const _picture* picture);
