#include "kro/kro_internal.h"

#include "tests/testutil.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace
{
// Every folder made by testdir, removed when the program ends normally. A death-test child that ends
// with exit runs this too: only the process that made a folder may remove it, or the child would take
// the parent's fixtures away.
struct Cleanup
{
    std::vector<std::string> dirs;
    pid_t owner = getpid();
    ~Cleanup()
    {
        if (getpid() != owner)
            return;
        std::error_code ec;
        for (const auto& d : dirs)
            std::filesystem::remove_all(d, ec);
    }
};
Cleanup cleanup;
} // namespace

std::string testdir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "krotest.XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made)
    {
        perror("mkdtemp");
        abort();
    }
    cleanup.dirs.push_back(made);
    return made;
}

std::string testfile(const std::string& dir, const std::string& name, const std::string& text)
{
    std::string path = dir + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(text.data(), 1, text.size(), file) != text.size() || fclose(file) != 0)
    {
        perror(path.c_str());
        abort();
    }
    return path;
}

GLfloat* floats(std::initializer_list<GLfloat> values)
{
    GLfloat* array = (GLfloat*)malloc(values.size() * sizeof(GLfloat));
    size_t i = 0;
    for (GLfloat f : values)
        array[i++] = f;
    return array;
}

_KROmodel* baremodel(const char* path)
{
    _KROmodel* model = (_KROmodel*)calloc(1, sizeof(_KROmodel));
    model->path = strdup(path);
    return model;
}

_KROmodel* testmodel(GLuint vertexcount, const GLfloat* coords, GLuint trianglecount, const GLuint* corners, GLuint grouped)
{
    _KROmodel* model = baremodel("hand-made");
    model->vertexcount = vertexcount;
    model->vertices = (GLfloat*)calloc(3 * ((size_t)vertexcount + 1), sizeof(GLfloat));
    if (vertexcount)
        memcpy(&model->vertices[3], coords, 3 * (size_t)vertexcount * sizeof(GLfloat));
    model->trianglecount = trianglecount;
    model->triangles = (_KROtriangle*)calloc(trianglecount ? trianglecount : 1, sizeof(_KROtriangle));
    for (GLuint i = 0; i < trianglecount; i++)
        for (int k = 0; k < 3; k++)
            model->triangles[i].vertexidx[k] = corners[3 * i + k];
    _KROgroup* group = kroAddGroup(model, "default");
    group->trianglecount = grouped;
    group->triangleidx = (GLuint*)malloc((grouped ? grouped : 1) * sizeof(GLuint));
    for (GLuint i = 0; i < grouped; i++)
        group->triangleidx[i] = i;
    return model;
}

_KROgroup* addgroup(_KROmodel* model, const char* name, std::initializer_list<GLuint> triangles, GLuint material)
{
    _KROgroup* group = kroAddGroup(model, name);
    group->trianglecount = (GLuint)triangles.size();
    group->triangleidx = (GLuint*)malloc((triangles.size() + 1) * sizeof(GLuint));
    GLuint i = 0;
    for (GLuint t : triangles)
        group->triangleidx[i++] = t;
    group->material = material;
    return group;
}

void addmaterials(_KROmodel* model, std::initializer_list<const char*> names)
{
    kroFreeMaterials(model);
    model->materialcount = (GLuint)names.size();
    model->materials = (_KROmaterial*)malloc((names.size() + 1) * sizeof(_KROmaterial));
    GLuint i = 0;
    for (const char* name : names)
    {
        model->materials[i] = kroDefaultMaterial;
        model->materials[i++].name = strdup(name);
    }
}

std::string exactly(const std::string& text)
{
    std::string re = "^";
    for (char c : text)
    {
        if (c == '@')
            re += "/[^\"]*";
        else
        {
            if (strchr("\\^$.|?*+()[]{}", c))
                re += '\\';
            re += c;
        }
    }
    return re + "$";
}

// The one main of every test program. Death tests re-run the program rather than fork it as it stands,
// which stays safe whatever threads or GL connections the parent holds; set before the command line is
// read, so that --gtest_death_test_style still wins.
int main(int argc, char** argv)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
