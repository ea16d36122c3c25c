// Bitmap text and the live parameter cells of the command window.
#include "frame/frame.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

int selection = 0;
void* font_style = GLUT_BITMAP_TIMES_ROMAN_10;

void setfont(const char* name, int size)
{
    font_style = GLUT_BITMAP_HELVETICA_10;
    if (strcmp(name, "helvetica") == 0)
    {
        if (size == 12)
        {
            font_style = GLUT_BITMAP_HELVETICA_12;
        }
        else if (size == 18)
        {
            font_style = GLUT_BITMAP_HELVETICA_18;
        }
    }
    else if (strcmp(name, "times roman") == 0)
    {
        font_style = GLUT_BITMAP_TIMES_ROMAN_10;
        if (size == 24)
        {
            font_style = GLUT_BITMAP_TIMES_ROMAN_24;
        }
    }
    else if (strcmp(name, "8x13") == 0)
    {
        font_style = GLUT_BITMAP_8_BY_13;
    }
    else if (strcmp(name, "9x15") == 0)
    {
        font_style = GLUT_BITMAP_9_BY_15;
    }
}

void drawstr(GLuint x, GLuint y, const char* format, ...)
{
    // vsnprintf cuts longer text at 255 characters, so no caller can run past the buffer.
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);

    glRasterPos2i(x, y);
    for (const char* s = buffer; *s; s++)
    {
        glutBitmapCharacter(font_style, *s);
    }
}

void cell_text(const _cell& cell, char* text, int size)
{
    // The cut-off cell's top value means "no spotlight", which OpenGL spells as 180; show what the
    // light receives, not the stored value.
    double value = cell.value;
    if (settings.cutoff_id != 0 && cell.id == settings.cutoff_id && value > 90.0)
    {
        value = 180.0;
    }
    snprintf(text, size, cell.format, value);

    // Steps of 0.01 or 0.1 do not add up exactly, so a drag back to zero may stop a hair below it;
    // what prints as zero is zero, unsigned.
    if (text[0] == '-' && text[1] != '\0' && strspn(text + 1, "0.") == strlen(text + 1))
    {
        memmove(text, text + 1, strlen(text));
    }
}

void cell_draw(const _cell& cell)
{
    glColor3ub(0, 255, 128);
    if (selection == cell.id)
    {
        glColor3ub(255, 255, 0);
        drawstr(settings.help_x, settings.help_y, "%s", cell.info);
        glColor3ub(255, 0, 0);
    }

    char text[64];
    cell_text(cell, text, sizeof text);
    drawstr(cell.x, cell.y, "%s", text);
}

int cell_hit(const _cell& cell, int x, int y)
{
    if (cell.x < x && x < cell.x + hit_width && cell.y - settings.hit_height < y && y < cell.y + 10)
    {
        return cell.id;
    }
    return 0;
}

void cell_update(_cell& cell, int delta)
{
    if (selection != cell.id)
    {
        return;
    }
    cell.value += (float)delta * cell.step;
    if (cell.value < cell.min)
    {
        cell.value = cell.min;
    }
    else if (cell.value > cell.max)
    {
        cell.value = cell.max;
    }
}

void cell_vector(float* dst, const _cell* cells, int n)
{
    for (int i = 0; i < n; i++)
    {
        dst[i] = cells[i].value;
    }
}
