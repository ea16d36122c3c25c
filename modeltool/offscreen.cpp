// Drawing with no display: an OpenGL context on EGL's surfaceless platform, which needs no X server, no
// window and no device file (Mesa then draws on the processor), and a framebuffer object to draw into.
//
// The library draws in immediate mode with fixed-function lighting, so the context is a compatibility
// one, of whatever version the implementation gives. Edges are smoothed by multisampling: the picture
// is drawn into multisampled renderbuffers and resolved into a plain one, which is read back.
#define GL_GLEXT_PROTOTYPES 1
#include "modeltool/render.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glext.h>
#include <string.h>

// The one context of the run and the framebuffers of the picture being drawn.
static EGLDisplay display = EGL_NO_DISPLAY;
static EGLContext context = EGL_NO_CONTEXT;
static GLuint drawn, resolved; // framebuffers: multisampled, and the one read back
static GLuint drawn_colour, drawn_depth, resolved_colour;
static int frame_width, frame_height; // 0 while there is no frame

static const char* egl_reason(void)
{
    switch (eglGetError())
    {
    case EGL_NOT_INITIALIZED:
        return "no EGL implementation could start (is Mesa's libegl-mesa0 installed?)";
    case EGL_BAD_ALLOC:
        return "out of memory";
    case EGL_BAD_MATCH:
    case EGL_BAD_CONFIG:
    case EGL_BAD_ATTRIBUTE:
        return "no OpenGL context of the kind needed";
    default:
        return "EGL refused";
    }
}

bool offscreen_start(void)
{
    // The surfaceless platform is an extension of the client library: without it, asking for the
    // default display would open the X display in $DISPLAY, which is what this must not need.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto get_display = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!extensions || !strstr(extensions, "EGL_MESA_platform_surfaceless") || !get_display)
    {
        note("can't draw with no display: EGL has no surfaceless platform (is Mesa's libegl-mesa0 installed?)");
        return false;
    }
    display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        note("can't draw with no display: %s", egl_reason());
        display = EGL_NO_DISPLAY;
        return false;
    }
    // No config and no surface: the picture goes to a framebuffer object, never to an EGL surface.
    const char* display_extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!display_extensions || !strstr(display_extensions, "EGL_KHR_surfaceless_context") ||
        !strstr(display_extensions, "EGL_KHR_no_config_context") || !eglBindAPI(EGL_OPENGL_API))
    {
        note("can't draw with no display: EGL offers no OpenGL context without a surface");
        offscreen_end();
        return false;
    }
    // Version 2.1 asked for gives the compatibility profile, at the highest version the driver has.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        note("can't draw with no display: %s", egl_reason());
        offscreen_end();
        return false;
    }
    return true;
}

int offscreen_limit(void)
{
    GLint renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int limit = renderbuffer;
    if (viewport[0] < limit)
        limit = viewport[0];
    if (viewport[1] < limit)
        limit = viewport[1];
    return limit;
}

// The samples for a frame of that size: four, fewer when the implementation has fewer, and fewer for a
// very large frame, whose colour and depth samples would otherwise take several gigabytes (its pixels
// are then small enough that the edges hardly show).
static int samples_for(int width, int height)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    double pixels = (double)width * (double)height;
    const double budget = 1024.0 * 1024.0 * 1024.0; // bytes of colour and depth samples
    int samples = 4;
    while (samples > 1 && (samples > most || pixels * samples * 8.0 > budget))
        samples /= 2;
    return samples;
}

static void release_frame(void)
{
    if (!frame_width)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &drawn);
    glDeleteFramebuffers(1, &resolved);
    glDeleteRenderbuffers(1, &drawn_colour);
    glDeleteRenderbuffers(1, &drawn_depth);
    glDeleteRenderbuffers(1, &resolved_colour);
    frame_width = frame_height = 0;
}

// A renderbuffer of the format, multisampled when samples > 1, attached to the bound framebuffer.
static GLuint attach(GLenum format, GLenum attachment, int samples, int width, int height)
{
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    return buffer;
}

bool offscreen_frame(int width, int height)
{
    if (width == frame_width && height == frame_height)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, drawn);
        return true;
    }
    release_frame();
    // Errors of earlier calls are not this frame's; a context keeps at most a few of them.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++)
    {
    }
    int samples = samples_for(width, height);
    glGenFramebuffers(1, &resolved);
    glBindFramebuffer(GL_FRAMEBUFFER, resolved);
    resolved_colour = attach(GL_RGBA8, GL_COLOR_ATTACHMENT0, 1, width, height);
    glGenFramebuffers(1, &drawn);
    glBindFramebuffer(GL_FRAMEBUFFER, drawn);
    drawn_colour = attach(GL_RGBA8, GL_COLOR_ATTACHMENT0, samples, width, height);
    drawn_depth = attach(GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT, samples, width, height);
    frame_width = width;
    frame_height = height;
    GLenum error = glGetError();
    if (error != GL_NO_ERROR || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        note("can't make a %d x %d picture: %s", width, height, error == GL_OUT_OF_MEMORY ? "out of memory" : "the OpenGL implementation refused its framebuffer");
        release_frame();
        return false;
    }
    glViewport(0, 0, width, height);
    return true;
}

void offscreen_read(unsigned char* pixels, int row_length)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
    glBlitFramebuffer(0, 0, frame_width, frame_height, 0, 0, frame_width, frame_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, row_length);
    glReadPixels(0, 0, frame_width, frame_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_FRAMEBUFFER, drawn);
}

void offscreen_end(void)
{
    if (context != EGL_NO_CONTEXT)
    {
        release_frame();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        context = EGL_NO_CONTEXT;
    }
    if (display != EGL_NO_DISPLAY)
    {
        eglTerminate(display);
        display = EGL_NO_DISPLAY;
    }
}
