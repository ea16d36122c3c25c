#include "kro/kro_internal.h"

// A group's or a stretch's material, as the mode sends it.
static void kroSendMaterial(_KROmodel* model, GLuint mode, GLuint material)
{
    if (mode & KRO_MATERIAL)
    {
        _KROmaterial* m = &model->materials[material];
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->specular);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->shininess);
    }
    if (mode & KRO_COLOR)
        glColor3fv(model->materials[material].diffuse);
}

// One corner of a line or a point: its pair where the mode sends pairs and it has one, its colour, its
// vertex. A corner that names no vertex of the model is passed over.
static void kroSendCorner(_KROmodel* model, GLuint mode, const GLfloat* colors, GLuint v, GLuint vt)
{
    if (v < 1 || v > model->vertexcount)
        return;
    if ((mode & KRO_TEXTURE) && vt >= 1 && vt <= model->texcoordcount)
        glTexCoord2fv(&model->texcoords[2 * (size_t)vt]);
    if (colors)
        glColor3fv(&colors[3 * (size_t)v]);
    glVertex3fv(&model->vertices[3 * (size_t)v]);
}

// A full reading's lines, one strip each, and its points, stretch by stretch with each stretch's
// material: the groups hold triangles only. Ranges that run backwards or past the end draw nothing.
static void kroDrawPolylines(_KROmodel* model, GLuint mode, const GLfloat* colors)
{
    const _KROfull* full = model->full;
    GLuint lines = full->linestart ? full->linecount : 0;
    GLuint points = full->pointstart ? full->pointcount : 0;
    GLuint line = 0, point = 0;
    for (GLuint s = 0; s <= full->stretchcount && (line < lines || point < points); s++)
    {
        // Pass s draws what lies before stretch s begins, in stretch s - 1's material.
        GLuint lineend = s < full->stretchcount && full->stretches[s].line < lines ? full->stretches[s].line : lines;
        GLuint pointend = s < full->stretchcount && full->stretches[s].point < points ? full->stretches[s].point : points;
        if (lineend <= line && pointend <= point)
            continue;
        GLuint material = s > 0 ? full->stretches[s - 1].material : 0;
        if (material < model->materialcount)
            kroSendMaterial(model, mode, material);

        GLuint corners = full->linestart ? full->linestart[full->linecount] : 0;
        for (; line < lineend; line++)
        {
            GLuint from = full->linestart[line], to = full->linestart[line + 1];
            if (from > to || to > corners)
                continue;
            glBegin(GL_LINE_STRIP);
            for (GLuint c = from; c < to; c++)
                kroSendCorner(model, mode, colors, full->linecorners[2 * (size_t)c], full->linecorners[2 * (size_t)c + 1]);
            glEnd();
        }

        GLuint vertices = full->pointstart ? full->pointstart[full->pointcount] : 0;
        if (point < pointend)
        {
            glBegin(GL_POINTS);
            for (; point < pointend; point++)
            {
                GLuint from = full->pointstart[point], to = full->pointstart[point + 1];
                for (GLuint c = from; c < to && to <= vertices; c++)
                    kroSendCorner(model, mode, colors, full->points[c], 0);
            }
            glEnd();
        }
    }
}

void kroDraw(_KROmodel* model, GLuint mode)
{
    assert(model);
    assert(model->vertices);

    // The caller sees the warnings on every draw, which is the point: a model drawn each frame without
    // its normals should not go unnoticed.
    mode = kroSupportedMode(model, mode, false);
    // Vertex colours come from a full reading that has them; without, the bit is passed over as every
    // bit above the checked ones is.
    const GLfloat* colors = (mode & KRO_VERTEXCOLOR) && model->full ? model->full->colors : nullptr;

    // Colour mode lets glColor drive the material; material mode must switch that off, or the current
    // colour would override the materials it sets. With neither, the caller's setting stands.
    if (mode & KRO_COLOR)
        glEnable(GL_COLOR_MATERIAL);
    else if (mode & KRO_MATERIAL)
        glDisable(GL_COLOR_MATERIAL);

    // Each vertex's colour stands for the material's ambient and diffuse colours when lighting is on, as
    // it stands for the colour when it is off; what that changes is put back after the draw (in a list,
    // when the list is called).
    if (colors)
    {
        glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }

    for (_KROgroup* group = model->groups; group; group = group->next)
    {
        kroSendMaterial(model, mode, group->material);

        glBegin(GL_TRIANGLES);
        for (GLuint i = 0; i < group->trianglecount; i++)
        {
            _KROtriangle* triangle = &model->triangles[group->triangleidx[i]];
            if (mode & KRO_FLAT)
                glNormal3fv(&model->facetnorms[3 * triangle->facetnormidx]);
            for (int k = 0; k < 3; k++)
            {
                if (mode & KRO_SMOOTH)
                    glNormal3fv(&model->normals[3 * triangle->normalidx[k]]);
                if (mode & KRO_TEXTURE)
                    glTexCoord2fv(&model->texcoords[2 * triangle->texcoordidx[k]]);
                if (colors)
                    glColor3fv(&colors[3 * triangle->vertexidx[k]]);
                glVertex3fv(&model->vertices[3 * triangle->vertexidx[k]]);
            }
        }
        glEnd();
    }

    if (model->full)
        kroDrawPolylines(model, mode, colors);
    if (colors)
        glPopAttrib();
}

GLuint kroList(_KROmodel* model, GLuint mode)
{
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    kroDraw(model, mode);
    glEndList();
    return list;
}
