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

// ---- Fully read models -----------------------------------------------------------------------------------

namespace
{
// What reached the rasteriser: a polygon, a line segment (the first of a strip or a following one) or a
// point, with its vertices.
struct Primitive
{
    GLfloat token;
    std::vector<Vertex> vertices;
};

std::vector<Primitive> primitives(void (*draw)(_KROmodel*, GLuint), _KROmodel* model, GLuint mode, std::string* messages)
{
    static GLfloat buffer[1 << 16];
    glFeedbackBuffer(sizeof buffer / sizeof buffer[0], GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    testing::internal::CaptureStdout();
    draw(model, mode);
    *messages = testing::internal::GetCapturedStdout();
    GLint n = glRenderMode(GL_RENDER);
    EXPECT_GE(n, 0) << "feedback buffer overflow";

    std::vector<Primitive> found;
    for (GLint i = 0; i < n;)
    {
        Primitive primitive = {buffer[i], {}};
        int corners = 0;
        if (buffer[i] == GL_POLYGON_TOKEN)
            corners = (int)buffer[++i];
        else if (buffer[i] == GL_LINE_TOKEN || buffer[i] == GL_LINE_RESET_TOKEN)
            corners = 2;
        else if (buffer[i] == GL_POINT_TOKEN)
            corners = 1;
        else
        {
            ADD_FAILURE() << "unexpected feedback token " << buffer[i];
            break;
        }
        i++;
        for (int k = 0; k < corners; k++, i += 11)
        {
            Vertex v;
            v.position[0] = buffer[i] / 128.0f - 1;
            v.position[1] = buffer[i + 1] / 128.0f - 1;
            v.position[2] = buffer[i + 2] * 2 - 1;
            memcpy(v.color, &buffer[i + 3], 4 * sizeof(GLfloat));
            memcpy(v.texcoord, &buffer[i + 7], 2 * sizeof(GLfloat));
            primitive.vertices.push_back(v);
        }
        found.push_back(primitive);
    }
    return found;
}

// A quad of coloured vertices with normals whose components are all positive, so that under the test's
// three lights a corner's lit colour is its vertex colour times its normal; a line after the faces and
// two points, each in a stretch of its own material.
const char* coloured = "v -0.5 -0.5 0 1 0.5 0.25\nv 0.5 -0.5 0 0.25 1 0.5\nv 0.5 0.5 0 0.5 0.25 1\nv -0.5 0.5 0 0.75 0.75 0.125\n"
                       "vn 0.6 0.8 0\nvn 0 0.6 0.8\nvn 0.48 0.6 0.64\n"
                       "usemtl red\nf 1//1 2//2 3//3 4//1\n"
                       "usemtl blue\nl 1 3 2\n"
                       "usemtl gold\np 4 2\n";

const GLfloat diffuses[3][4] = {{1, 0.5f, 0.25f, 1}, {0.25f, 0.5f, 1, 1}, {0.75f, 0.625f, 0.125f, 1}};

// Red, blue and gold get colours of their own.
void colourmaterials(_KROmodel* model)
{
    for (int m = 0; m < 3; m++)
        memcpy(model->materials[1 + m].diffuse, diffuses[m], sizeof diffuses[m]);
}

void expectnear(const GLfloat* actual, const GLfloat* expected, int n, const char* what)
{
    SCOPED_TRACE(what);
    for (int c = 0; c < n; c++)
        EXPECT_NEAR(actual[c], expected[c], 1e-5) << "component " << c;
}
} // namespace

// Each vertex's colour, lit as the material's ambient and diffuse colour; the lines and points after the
// faces, in their stretches' materials where a material mode asks for them. The colour-material state,
// the current colour and the material are as they were after the draw.
TEST(DrawFull, VertexColoursLinesAndPoints)
{
    const struct
    {
        GLuint mode;
        bool vertexcolours; // drawn with the vertices' colours
    } rows[] = {
        {KRO_SMOOTH | KRO_VERTEXCOLOR, true},
        {KRO_SMOOTH, false},
        {KRO_SMOOTH | KRO_COLOR, false},
        {KRO_SMOOTH | KRO_COLOR | KRO_VERTEXCOLOR, true},
        {KRO_SMOOTH | KRO_MATERIAL | KRO_VERTEXCOLOR, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        _KROmodel* model = fullbyhand(coloured);
        colourmaterials(model);
        const _KROfull* full = model->full;
        resetstate(false);
        // A setting of the caller's own that the vertex colours must not leave changed.
        glColorMaterial(GL_FRONT, row.vertexcolours ? GL_EMISSION : GL_AMBIENT_AND_DIFFUSE);
        std::string messages;
        std::vector<Primitive> drawn = primitives(callkroDraw, model, row.mode, &messages);
        EXPECT_EQ(messages, "");

        // The quad's two triangles, two segments of the line, two points.
        ASSERT_EQ(drawn.size(), 6u);
        for (size_t p = 0; p < drawn.size(); p++)
        {
            SCOPED_TRACE(testing::Message() << "primitive " << p);
            // A strip's first segment may come as either line token.
            const GLfloat token[] = {GL_POLYGON_TOKEN, GL_POLYGON_TOKEN, GL_LINE_RESET_TOKEN, GL_LINE_TOKEN, GL_POINT_TOKEN, GL_POINT_TOKEN};
            EXPECT_TRUE(drawn[p].token == token[p] || (p == 2 && drawn[p].token == GL_LINE_TOKEN)) << drawn[p].token;
        }
        const GLuint vertices[6][3] = {{1, 2, 3}, {1, 3, 4}, {1, 3}, {3, 2}, {4}, {2}};
        for (size_t p = 0; p < drawn.size(); p++)
            for (size_t k = 0; k < drawn[p].vertices.size(); k++)
            {
                SCOPED_TRACE(testing::Message() << "primitive " << p << " corner " << k);
                GLuint v = vertices[p][k];
                const Vertex& got = drawn[p].vertices[k];
                expectnear(got.position, &model->vertices[3 * v], 3, "position");
                // The faces' stretch is red, the line's blue, the points' gold.
                const GLfloat* diffuse = white;
                if (row.vertexcolours)
                    diffuse = &full->colors[3 * v];
                else if (row.mode & (KRO_COLOR | KRO_MATERIAL))
                    diffuse = model->materials[p < 2 ? 1 : p < 4 ? 2
                                                                 : 3]
                                  .diffuse;
                // Lines and points have no normals of their own: they keep the last triangle's last.
                const GLfloat* normal = p < 2 ? &model->normals[3 * model->triangles[p].normalidx[k]] : &model->normals[3 * 1];
                GLfloat lit[4] = {diffuse[0] * normal[0], diffuse[1] * normal[1], diffuse[2] * normal[2], 1};
                expectnear(got.color, lit, 4, "lit colour");
            }

        if (row.vertexcolours)
        {
            GLint parameter = 0, face = 0;
            glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &parameter);
            glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
            EXPECT_EQ(parameter, GL_EMISSION);
            EXPECT_EQ(face, GL_FRONT);
            EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), (row.mode & KRO_COLOR) ? GL_TRUE : GL_FALSE);
            GLfloat current[4];
            glGetFloatv(GL_CURRENT_COLOR, current);
            expectcolor(current, white, "current colour");
            if (!(row.mode & KRO_MATERIAL))
                for (GLenum face : {GL_FRONT, GL_BACK})
                    expectmaterial(face, white, white, black, 0);
        }
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        kroDelete(model);
    }
}

// Where the model has no colours, or was read by kroReadOBJ, the bit is passed over without a word.
TEST(DrawFull, VertexColourBitWithoutColoursIsPassedOver)
{
    _KROmodel* full = fullbyhand("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    _KROmodel* plain = drawmodel(FULL);
    for (_KROmodel* model : {full, plain})
    {
        resetstate(false);
        std::string with, without;
        std::vector<Primitive> a = primitives(callkroDraw, model, KRO_VERTEXCOLOR, &with);
        resetstate(false);
        std::vector<Primitive> b = primitives(callkroDraw, model, KRO_NONE, &without);
        EXPECT_EQ(with, "");
        ASSERT_EQ(a.size(), b.size());
        for (size_t p = 0; p < a.size(); p++)
            EXPECT_EQ(memcmp(a[p].vertices.data(), b[p].vertices.data(), a[p].vertices.size() * sizeof(Vertex)), 0) << p;
    }
    kroDelete(full);
    kroDelete(plain);
}

// A list of a fully read model draws what kroDraw draws, and puts the state back when it is called.
// Compared on the screen: the software renderer's feedback loses a list's lines and points.
TEST(DrawFull, ListDrawsColoursLinesAndPoints)
{
    ASSERT_TRUE(pump_until([]
                           { return shown(window); }));
    glutSetWindow(window);
    _KROmodel* model = fullbyhand(coloured);
    const GLuint mode = KRO_SMOOTH | KRO_VERTEXCOLOR;
    glPointSize(5);
    glLineWidth(3);
    resetstate(false);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    kroDraw(model, mode);
    glFinish();
    image direct = grab(window);

    lastlist = kroList(model, mode);
    kroDelete(model);
    resetstate(false);
    glClear(GL_COLOR_BUFFER_BIT);
    glCallList(lastlist);
    glFinish();
    image replay = grab(window);
    glPointSize(1);
    glLineWidth(1);
    EXPECT_TRUE(replay.rgb == direct.rgb);
    // The line from vertex 1 to 3 crosses the quad's diagonal: lit the same way, it must still show.
    size_t lit = 0;
    for (size_t i = 0; i < direct.rgb.size(); i++)
        lit += direct.rgb[i] != 0;
    EXPECT_GT(lit, 1000u);

    EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL), GL_FALSE);
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    expectcolor(current, white, "current colour");
    glDeleteLists(lastlist, 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// On the screen: each face in its vertices' colour, the line and the point in theirs, read back from the
// window's pixels, with lighting off.
TEST(DrawFull, PixelsShowTheColoursTheLineAndThePoint)
{
    ASSERT_TRUE(pump_until([]
                           { return shown(window); }));
    _KROmodel* model = fullbyhand("v -0.9 -0.9 0 1 0 0\nv -0.1 -0.9 0 1 0 0\nv -0.1 -0.1 0 1 0 0\nv -0.9 -0.1 0 1 0 0\n"
                                  "v 0.1 0.1 0 0 1 0\nv 0.9 0.1 0 0 1 0\nv 0.9 0.9 0 0 1 0\n"
                                  "v -0.9 0.5039 0 0 0 1\nv -0.1 0.5039 0 0 0 1\nv 0.5039 -0.4961 0 1 1 0\n"
                                  "f 1 2 3 4\nf 5 6 7\nl 8 9\np 10\n");
    glutSetWindow(window);
    resetstate(false);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    kroDraw(model, KRO_VERTEXCOLOR);
    glFinish();
    image shot = grab(window);
    kroDelete(model);

    // Window pixels, rows from the top: x = (X + 1) * 128, y = (1 - Y) * 128.
    const struct
    {
        const char* what;
        int x, y;
        unsigned char rgb[3];
        int reach; // how far around the pixel the colour may lie
    } spots[] = {
        {"inside the quad", 64, 192, {255, 0, 0}, 0},
        {"inside the triangle", 200, 80, {0, 255, 0}, 0},
        {"beside the triangle, on the quad's side of its diagonal", 200, 60 + 60, {0, 0, 0}, 0},
        {"on the line", 64, 63, {0, 0, 255}, 1},
        {"at the point", 192, 191, {255, 255, 0}, 1},
        {"nowhere", 128, 20, {0, 0, 0}, 0},
    };
    for (const auto& s : spots)
    {
        SCOPED_TRACE(s.what);
        bool found = false;
        for (int dy = -s.reach; dy <= s.reach && !found; dy++)
            for (int dx = -s.reach; dx <= s.reach && !found; dx++)
                found = memcmp(shot.at(s.x + dx, s.y + dy), s.rgb, 3) == 0;
        const unsigned char* at = shot.at(s.x, s.y);
        EXPECT_TRUE(found) << "at the spot: " << (int)at[0] << " " << (int)at[1] << " " << (int)at[2];
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
