#include "kro/kro_internal.h"

void kroDraw(_KROmodel* model, GLuint mode)
{
    assert(model);
    assert(model->vertices);

    // The caller sees the warnings on every draw, which is the point: a model drawn each frame without
    // its normals should not go unnoticed.
    mode = kroSupportedMode(model, mode, false);

    // Colour mode lets glColor drive the material; material mode must switch that off, or the current
    // colour would override the materials it sets. With neither, the caller's setting stands.
    if (mode & KRO_COLOR)
        glEnable(GL_COLOR_MATERIAL);
    else if (mode & KRO_MATERIAL)
        glDisable(GL_COLOR_MATERIAL);

    for (_KROgroup* group = model->groups; group; group = group->next)
    {
        if (mode & KRO_MATERIAL)
        {
            _KROmaterial* material = &model->materials[group->material];
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material->ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material->diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material->specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material->shininess);
        }
        if (mode & KRO_COLOR)
            glColor3fv(model->materials[group->material].diffuse);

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
                glVertex3fv(&model->vertices[3 * triangle->vertexidx[k]]);
            }
        }
        glEnd();
    }
}

GLuint kroList(_KROmodel* model, GLuint mode)
{
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    kroDraw(model, mode);
    glEndList();
    return list;
}
