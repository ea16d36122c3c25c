// kroDraw and kroList in a real GL context: a GLUT window on the display in $DISPLAY, Mesa's software
// renderer. What reaches OpenGL is read back in feedback mode, with lighting set up so that each
// vertex's colour shows the normal and the diffuse colour it was drawn with.
#include "kro/kro_internal.h"
#include "tests/glutil.h"
#include "tests/testutil.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace
{
int window = 0;

// GLUT wants one; the tests draw in feedback mode, outside any display.
void blank(void)
{
}

void start(int* argc, char** argv)
{
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(256, 256);
    window = glutCreateWindow("kro_draw_test");
    glutDisplayFunc(blank);
}

// Feedback mode needs a current context, not a picture: the window need only exist.
bool created(void)
{
    return window != 0;
}

testing::Environment* const windows = gl_windows("kro_draw_test", start, created);

enum
{
    HAS_NORMALS = 1,
    HAS_FACETS = 2,
    HAS_TEXCOORDS = 4,
    HAS_MATERIALS = 8,
    HAS_GROUPS = 16,
    FULL = 31
};

// Four vertices, three triangles in two groups, and last in the list an empty group whose material
// only shows in the state it leaves. Every normal has positive components and corner numbers of each
// kind differ from the vertex numbers, so a wrong index shows in the colours.
_KROmodel* drawmodel(int has)
{
    _KROmodel* model = baremodel("hand.obj");
    model->vertexcount = 4;
    model->vertices = floats({0, 0, 0, -0.5f, -0.5f, 0, 0.5f, -0.5f, 0.25f, 0, 0.5f, -0.25f, 0.75f, 0.75f, 0.5f});
    if (has & HAS_NORMALS)
    {
        model->normalcount = 4;
        model->normals = floats({0, 0, 0, 0.6f, 0.8f, 0, 0, 0.6f, 0.8f, 0.8f, 0, 0.6f, 0.48f, 0.6f, 0.64f});
    }
    if (has & HAS_FACETS)
    {
        model->facetnormcount = 3;
        model->facetnorms = floats({0, 0, 0, 0.36f, 0.48f, 0.8f, 0.8f, 0.6f, 0, 0, 0.28f, 0.96f});
    }
    if (has & HAS_TEXCOORDS)
    {
        model->texcoordcount = 3;
        model->texcoords = floats({0, 0, 0.125f, 0.25f, 0.5f, 0.75f, 1, 0.375f});
    }
    if (has & HAS_MATERIALS)
    {
        // The first keeps the default material's values; the others get their own, under their names.
        addmaterials(model, {"default", "red", "blue", "gold"});
        _KROmaterial* m = model->materials;
        m[1] = {m[1].name, {1, 0.5f, 0.25f, 0.75f}, {0.1f, 0.2f, 0.3f, 1}, {0.4f, 0.5f, 0.6f, 1}, 10};
        m[2] = {m[2].name, {0.25f, 0.5f, 1, 1}, {0.3f, 0.2f, 0.1f, 0.5f}, {0.7f, 0.8f, 0.9f, 1}, 100};
        m[3] = {m[3].name, {0.75f, 0.625f, 0.125f, 0.875f}, {0.25f, 0.125f, 0.0625f, 1}, {0.5f, 0.25f, 0.75f, 1}, 51.2f};
    }
    model->trianglecount = 3;
    model->triangles = (_KROtriangle*)calloc(3, sizeof(_KROtriangle));
    model->triangles[0] = {{1, 2, 3}, {2, 3, 4}, {3, 1, 2}, 3};
    model->triangles[1] = {{2, 4, 3}, {1, 1, 2}, {2, 2, 3}, 1};
    model->triangles[2] = {{1, 2, 4}, {4, 3, 1}, {1, 3, 1}, 2};
    if (has & HAS_GROUPS)
    {
        addgroup(model, "default", {}, 3);
        addgroup(model, " body", {1, 0}, 2);
        addgroup(model, " arm", {2}, 1);
    }
    return model;
}

struct Vertex
{
    GLfloat position[3];
    GLfloat color[4];
    GLfloat texcoord[2];
};

// A known state before each draw: no colour material unless asked, white current colour and material, nothing else lit but three coloured directional lights along the axes, so that the lit
// colour of a vertex is its diffuse colour times the components of its normal.
const GLfloat startnormal[3] = {0, 0, 1};
const GLfloat starttexcoord[2] = {0.5f, 0.5f};
const GLfloat white[4] = {1, 1, 1, 1};
const GLfloat black[4] = {0, 0, 0, 1};

void resetstate(bool colormaterial)
{
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    glEnable(GL_LIGHTING);
    const GLfloat none[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    for (int i = 0; i < 3; i++)
    {
        GLfloat direction[4] = {0, 0, 0, 0};
        GLfloat color[4] = {0, 0, 0, 1};
        direction[i] = 1;
        color[i] = 1;
        glEnable(GL_LIGHT0 + i);
        glLightfv(GL_LIGHT0 + i, GL_POSITION, direction);
        glLightfv(GL_LIGHT0 + i, GL_AMBIENT, none);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, color);
        glLightfv(GL_LIGHT0 + i, GL_SPECULAR, none);
    }

    glDisable(GL_COLOR_MATERIAL);
    glColor4fv(white);
    glNormal3fv(startnormal);
    glTexCoord2fv(starttexcoord);
    // Ambient as white as the colour: enabling colour material then changes nothing, whenever the driver
    // applies it; the light model's and lights' ambient are black, so it does not light anything.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    if (colormaterial)
        glEnable(GL_COLOR_MATERIAL);
    ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Runs draw in feedback mode and returns the polygons that reached the rasteriser; the messages on
// standard output go to *messages.
std::vector<std::vector<Vertex>> feedback(void (*draw)(_KROmodel*, GLuint), _KROmodel* model, GLuint mode, std::string* messages)
{
    static GLfloat buffer[1 << 16];
    glFeedbackBuffer(sizeof buffer / sizeof buffer[0], GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    testing::internal::CaptureStdout();
    draw(model, mode);
    *messages = testing::internal::GetCapturedStdout();
    GLint n = glRenderMode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer overflow";

    std::vector<std::vector<Vertex>> polygons;
    for (GLint i = 0; i < n;)
    {
        if (buffer[i] != GL_POLYGON_TOKEN)
        {
            ADD_FAILURE() << "unexpected feedback token " << buffer[i];
            break;
        }
        int corners = (int)buffer[i + 1];
        i += 2;
        std::vector<Vertex> polygon;
        for (int k = 0; k < corners; k++, i += 11)
        {
            Vertex v;
            // Back from window coordinates: a 256 by 256 viewport and the default depth range.
            v.position[0] = buffer[i] / 128.0f - 1;
            v.position[1] = buffer[i + 1] / 128.0f - 1;
            v.position[2] = buffer[i + 2] * 2 - 1;
            memcpy(v.color, &buffer[i + 3], 4 * sizeof(GLfloat));
            memcpy(v.texcoord, &buffer[i + 7], 2 * sizeof(GLfloat));
            polygon.push_back(v);
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

void callkroDraw(_KROmodel* model, GLuint mode)
{
    kroDraw(model, mode);
}

void expectcolor(const GLfloat* actual, const GLfloat* expected, const char* what)
{
    SCOPED_TRACE(what);
    for (int c = 0; c < 4; c++)
        EXPECT_NEAR(actual[c], expected[c], 1e-5) << "component " << c;
}

void expectmaterial(GLenum face, const GLfloat* ambient, const GLfloat* diffuse, const GLfloat* specular, GLfloat shininess)
{
    SCOPED_TRACE(face == GL_FRONT ? "front" : "back");
    GLfloat value[4];
    glGetMaterialfv(face, GL_AMBIENT, value);
    expectcolor(value, ambient, "ambient");
    glGetMaterialfv(face, GL_DIFFUSE, value);
    expectcolor(value, diffuse, "diffuse");
    glGetMaterialfv(face, GL_SPECULAR, value);
    expectcolor(value, specular, "specular");
    glGetMaterialfv(face, GL_SHININESS, value);
    EXPECT_NEAR(value[0], shininess, 1e-4) << "shininess";
}

// What must reach OpenGL for a mode that the model can satisfy, and the state left behind.
void expectdrawn(_KROmodel* model, GLuint mode, bool colormaterial, const std::vector<std::vector<Vertex>>& polygons)
{
    std::vector<_KROgroup*> groups;
    for (_KROgroup* group = model->groups; group; group = group->next)
        groups.push_back(group);

    size_t p = 0;
    for (_KROgroup* group : groups)
    {
        GLfloat diffuse[4] = {1, 1, 1, 1};
        if (mode & KRO_MATERIAL)
            memcpy(diffuse, model->materials[group->material].diffuse, sizeof diffuse);
        else if (mode & KRO_COLOR)
            memcpy(diffuse, model->materials[group->material].diffuse, 3 * sizeof(GLfloat));
        for (GLuint i = 0; i < group->trianglecount; i++, p++)
        {
            SCOPED_TRACE(testing::Message() << "triangle " << group->triangleidx[i]);
            ASSERT_LT(p, polygons.size());
            ASSERT_EQ(polygons[p].size(), 3u);
            _KROtriangle* t = &model->triangles[group->triangleidx[i]];
            for (int k = 0; k < 3; k++)
            {
                SCOPED_TRACE(testing::Message() << "corner " << k);
                const Vertex& v = polygons[p][k];
                const GLfloat* position = &model->vertices[3 * t->vertexidx[k]];
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(v.position[c], position[c], 1e-5) << "position " << c;

                const GLfloat* normal = startnormal;
                if (mode & KRO_SMOOTH)
                    normal = &model->normals[3 * t->normalidx[k]];
                else if (mode & KRO_FLAT)
                    normal = &model->facetnorms[3 * t->facetnormidx];
                GLfloat lit[4] = {diffuse[0] * normal[0], diffuse[1] * normal[1], diffuse[2] * normal[2], diffuse[3]};
                expectcolor(v.color, lit, "lit colour");

                const GLfloat* texcoord = starttexcoord;
                if (mode & KRO_TEXTURE)
                    texcoord = &model->texcoords[2 * t->texcoordidx[k]];
                EXPECT_NEAR(v.texcoord[0], texcoord[0], 1e-6);
                EXPECT_NEAR(v.texcoord[1], texcoord[1], 1e-6);
            }
        }
    }
    EXPECT_EQ(p, polygons.size());

    // The colour-material switch and the material and colour that the last group left.
    bool enabled = (mode & KRO_COLOR) ? true : (mode & KRO_MATERIAL) ? false
                                                                     : colormaterial;
    EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), enabled ? GL_TRUE : GL_FALSE);
    _KROmaterial* last = (!groups.empty() && model->materials) ? &model->materials[groups.back()->material] : nullptr;
    GLfloat color[4] = {1, 1, 1, 1};
    if ((mode & KRO_COLOR) && last)
        memcpy(color, last->diffuse, 3 * sizeof(GLfloat));
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    expectcolor(current, color, "current colour");
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        if ((mode & KRO_MATERIAL) && last)
            expectmaterial(face, last->ambient, last->diffuse, last->specular, last->shininess);
        else if (enabled)
            expectmaterial(face, color, color, black, 0); // ambient and diffuse follow the colour
        else
            expectmaterial(face, white, white, black, 0);
    }
}

const char* flatmsg = "kroDraw() warning: flat render mode requested with no facet normals defined.\n";
const char* smoothmsg = "kroDraw() warning: smooth render mode requested with no normals defined.\n";
const char* texturemsg = "kroDraw() warning: texture render mode requested with no texture coordinates defined.\n";
const char* bothmsg = "kroDraw() warning: flat render mode requested and smooth render mode requested (using smooth).\n";
const char* colormsg = "kroDraw() warning: color render mode requested with no materials defined.\n";
const char* materialmsg = "kroDraw() warning: material render mode requested with no materials defined.\n";
const char* colormaterialmsg = "kroDraw() warning: color and material render mode requested using only material mode.\n";

const int bare = HAS_GROUPS;

// Each row: what the model holds, the mode asked for, whether colour material is on before the call,
// the messages, and the mode that is then drawn.
const struct
{
    int has;
    GLuint mode;
    bool colormaterial;
    std::string messages;
    GLuint drawn;
} modes[] = {
    {FULL, KRO_NONE, false, "", KRO_NONE},
    {FULL, KRO_NONE, true, "", KRO_NONE},
    {FULL, KRO_FLAT, false, "", KRO_FLAT},
    {FULL, KRO_SMOOTH, false, "", KRO_SMOOTH},
    {FULL, KRO_TEXTURE, false, "", KRO_TEXTURE},
    {FULL, KRO_FLAT | KRO_TEXTURE, false, "", KRO_FLAT | KRO_TEXTURE},
    {FULL, KRO_FLAT | KRO_SMOOTH, false, bothmsg, KRO_SMOOTH},
    // The smooth bit goes first, so the conflict test no longer fires and the model is drawn flat.
    {bare | HAS_FACETS, KRO_FLAT | KRO_SMOOTH, false, smoothmsg, KRO_FLAT},
    {FULL, KRO_COLOR, false, "", KRO_COLOR},
    {FULL, KRO_MATERIAL, true, "", KRO_MATERIAL},
    {FULL, KRO_COLOR | KRO_MATERIAL, true, colormaterialmsg, KRO_MATERIAL},
    {FULL, KRO_COLOR | KRO_MATERIAL, false, colormaterialmsg, KRO_MATERIAL},
    {FULL, KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL, false, "", KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL},
    {FULL, KRO_FLAT | KRO_COLOR, true, "", KRO_FLAT | KRO_COLOR},
    // Without materials the colour-material switch stays as it was.
    {bare, KRO_COLOR | KRO_MATERIAL, true, std::string(colormsg) + materialmsg, KRO_NONE},
    {bare, KRO_COLOR | KRO_MATERIAL, false, std::string(colormsg) + materialmsg, KRO_NONE},
    {bare, 31, false, std::string(flatmsg) + smoothmsg + texturemsg + colormsg + materialmsg, KRO_NONE},
    {bare, KRO_SMOOTH | KRO_MATERIAL, false, std::string(smoothmsg) + materialmsg, KRO_NONE},
    // Bits above the known ones are passed over.
    {FULL, 32 | 64 | KRO_SMOOTH, false, "", KRO_SMOOTH},
    // No groups: nothing is drawn, but the switch still follows the mode.
    {FULL & ~HAS_GROUPS, KRO_COLOR, false, "", KRO_COLOR},
    {FULL & ~HAS_GROUPS, KRO_MATERIAL, true, "", KRO_MATERIAL},
};
} // namespace

TEST(Draw, ModeDecidesWhatIsSentAndTheStateLeft)
{
    for (const auto& row : modes)
    {
        SCOPED_TRACE(testing::Message() << "has " << row.has << " mode " << row.mode << " colour material " << row.colormaterial);
        _KROmodel* model = drawmodel(row.has);
        resetstate(row.colormaterial);
        std::string messages;
        std::vector<std::vector<Vertex>> polygons = feedback(callkroDraw, model, row.mode, &messages);
        EXPECT_EQ(messages, row.messages);
        expectdrawn(model, row.drawn, row.colormaterial, polygons);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        kroDelete(model);
    }
}

TEST(Draw, WarningsOnEveryCall)
{
    _KROmodel* model = drawmodel(bare);
    for (int call = 0; call < 3; call++)
    {
        SCOPED_TRACE(call);
        resetstate(false);
        std::string messages;
        feedback(callkroDraw, model, KRO_SMOOTH | KRO_MATERIAL, &messages);
        EXPECT_EQ(messages, std::string(smoothmsg) + materialmsg);
    }
    kroDelete(model);
}

namespace
{
GLuint lastlist = 0;

void calllist(_KROmodel*, GLuint)
{
    glCallList(lastlist);
}
} // namespace

// The list is recorded, not run: nothing is sent and no state changes while it is made, the warnings
// come once, then; replaying it sends what kroDraw sends, silently, even after the model changed.
TEST(List, RecordsWhatDrawSends)
{
    const GLuint mode = KRO_SMOOTH | KRO_TEXTURE | KRO_MATERIAL;
    _KROmodel* model = drawmodel(FULL & ~HAS_FACETS);
    resetstate(false);
    std::string messages;
    std::vector<std::vector<Vertex>> direct = feedback(callkroDraw, model, mode | KRO_FLAT, &messages);
    EXPECT_EQ(messages, flatmsg);

    resetstate(true);
    std::string made;
    std::vector<std::vector<Vertex>> recorded = feedback(
        [](_KROmodel* m, GLuint md)
        { lastlist = kroList(m, md); },
        model, mode | KRO_FLAT, &made);
    EXPECT_EQ(made, flatmsg);
    EXPECT_TRUE(recorded.empty());
    ASSERT_NE(lastlist, 0u);
    ASSERT_TRUE(glIsList(lastlist));
    EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), GL_TRUE);
    for (GLenum face : {GL_FRONT, GL_BACK})
        expectmaterial(face, white, white, black, 0);

    // A snapshot: what the model holds now does not reach the list.
    for (GLuint i = 3; i < 3 * (model->vertexcount + 1); i++)
        model->vertices[i] = 0.0f;
    model->materials[model->groups->material].diffuse[0] = 0.0f;
    resetstate(true);
    std::string replayed;
    std::vector<std::vector<Vertex>> replay = feedback(calllist, model, 0, &replayed);
    EXPECT_EQ(replayed, "");
    ASSERT_EQ(replay.size(), direct.size());
    for (size_t p = 0; p < direct.size(); p++)
        EXPECT_EQ(memcmp(replay[p].data(), direct[p].data(), 3 * sizeof(Vertex)), 0) << "triangle " << p;
    kroDelete(model);

    _KROmodel* same = drawmodel(FULL & ~HAS_FACETS);
    expectdrawn(same, mode, true, replay);
    kroDelete(same);
    glDeleteLists(lastlist, 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
