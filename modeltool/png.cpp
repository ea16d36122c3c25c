// PNG files through libpng: only the chunks a picture needs (no time stamp, no text), compressed the same
// way on every run, so that one picture always gives the same bytes.
#include "modeltool/render.h"

#include <errno.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

// Where libpng's output goes, and the first failure on the way: libpng cannot carry errno itself.
struct _pngsink
{
    int fd;
    int error; // errno of the write that failed, or 0
};

static void sink_write(png_structp png, png_bytep data, size_t n)
{
    _pngsink* sink = (_pngsink*)png_get_io_ptr(png);
    if (!write_all(sink->fd, (const char*)data, n))
    {
        sink->error = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

static void sink_flush(png_structp)
{
    // Every write goes straight to the descriptor: there is nothing held back to flush.
}

// libpng's own complaints (it has none for a picture it is given whole) are not the user's business.
static void quiet(png_structp, png_const_charp)
{
}

// The steps that libpng may leave by its long jump: nothing here owns anything that a jump would lose,
// and everything it needs was made by the caller.
static int png_steps(png_structp png, png_infop info, _pngsink* sink, png_bytep* rows, int width, int height, bool alpha)
{
    if (setjmp(png_jmpbuf(png)))
        return sink->error ? sink->error : ENOMEM;
    png_set_write_fn(png, sink, sink_write, sink_flush);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    // The rows hold RGBA; an opaque picture leaves the fourth byte out.
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, info);
    return 0;
}

int png_write(int fd, const unsigned char* pixels, int width, int height, bool alpha)
{
    // OpenGL's rows run from the bottom up; the file's from the top down.
    png_bytep* rows = (png_bytep*)malloc(sizeof(png_bytep) * (size_t)height);
    if (!rows)
        return ENOMEM;
    for (int y = 0; y < height; y++)
        rows[y] = (png_bytep)(pixels + (size_t)(height - 1 - y) * (size_t)width * 4);

    int error = ENOMEM;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet, quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info)
    {
        _pngsink sink = {fd, 0};
        error = png_steps(png, info, &sink, rows, width, height, alpha);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    free(rows);
    return error;
}
