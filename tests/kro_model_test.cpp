#include "kro/kro_internal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// A model built by hand, as a caller may: everything malloc'd, so kroDelete can end it.
static _KROmodel* bareModel()
{
    _KROmodel* model = (_KROmodel*)calloc(1, sizeof(_KROmodel));
    model->path = strdup("hand.obj");
    return model;
}

static void addMaterials(_KROmodel* model, std::initializer_list<const char*> names)
{
    model->materialcount = (GLuint)names.size();
    model->materials = (_KROmaterial*)calloc(names.size(), sizeof(_KROmaterial));
    GLuint i = 0;
    for (const char* name : names)
        model->materials[i++].name = strdup(name);
}

TEST(AddGroup, NewNameGoesToTheHeadAndExistingNameChangesNothing)
{
    _KROmodel* model = bareModel();
    _KROgroup* first = kroAddGroup(model, "default");
    _KROgroup* second = kroAddGroup(model, "body");
    EXPECT_EQ(model->groupcount, 2u);
    EXPECT_EQ(model->groups, second);
    EXPECT_EQ(second->next, first);
    EXPECT_STREQ(second->name, "body");
    EXPECT_EQ(second->trianglecount, 0u);
    EXPECT_EQ(second->triangleidx, nullptr);
    EXPECT_EQ(second->material, 0u);

    EXPECT_EQ(kroAddGroup(model, "default"), first);
    EXPECT_EQ(model->groupcount, 2u);
    EXPECT_EQ(model->groups, second);
    kroDelete(model);
}

TEST(FindGroup, ComparesByteForByte)
{
    _KROmodel* model = bareModel();
    _KROgroup* plain = kroAddGroup(model, "body");
    _KROgroup* blank = kroAddGroup(model, " body");
    EXPECT_NE(plain, blank);
    EXPECT_EQ(model->groupcount, 2u);
    EXPECT_EQ(kroFindGroup(model, "body"), plain);
    EXPECT_EQ(kroFindGroup(model, " body"), blank);
    EXPECT_EQ(kroFindGroup(model, "Body"), nullptr);
    EXPECT_EQ(kroFindGroup(model, "body "), nullptr);
    kroDelete(model);
}

TEST(FindMaterial, LowestIndexOfTheName)
{
    _KROmodel* model = bareModel();
    addMaterials(model, {"default", "red", "blue", "red"});
    EXPECT_EQ(kroFindMaterial(model, "default"), 0u);
    EXPECT_EQ(kroFindMaterial(model, "red"), 1u);
    EXPECT_EQ(kroFindMaterial(model, "blue"), 2u);
    kroDelete(model);
}

TEST(FindMaterial, MissingNamePrintsAndGivesTheDefault)
{
    _KROmodel* model = bareModel();
    addMaterials(model, {"default", "red"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(kroFindMaterial(model, "Red"), 0u);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kroFindMaterial():  can't find material \"Red\".\n");
    kroDelete(model);

    // Without a table the loop has nothing to read.
    model = bareModel();
    testing::internal::CaptureStdout();
    EXPECT_EQ(kroFindMaterial(model, "red"), 0u);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kroFindMaterial():  can't find material \"red\".\n");
    EXPECT_EQ(model->materials, nullptr);
    kroDelete(model);
}

TEST(Delete, EndsModelsWithAndWithoutOptionalParts)
{
    // Only what a bare model holds, and empty groups.
    _KROmodel* model = bareModel();
    kroAddGroup(model, "default");
    kroAddGroup(model, "empty");
    kroDelete(model);

    // Everything a model can own (the sanitizer build checks that all of it is released).
    model = bareModel();
    model->mtllib = strdup("lib.mtl");
    model->vertexcount = 1;
    model->vertices = (GLfloat*)calloc(6, sizeof(GLfloat));
    model->normalcount = 1;
    model->normals = (GLfloat*)calloc(6, sizeof(GLfloat));
    model->texcoordcount = 1;
    model->texcoords = (GLfloat*)calloc(4, sizeof(GLfloat));
    model->facetnormcount = 1;
    model->facetnorms = (GLfloat*)calloc(6, sizeof(GLfloat));
    model->trianglecount = 1;
    model->triangles = (_KROtriangle*)calloc(1, sizeof(_KROtriangle));
    addMaterials(model, {"default", "red"});
    _KROgroup* group = kroAddGroup(model, "default");
    group->trianglecount = 1;
    group->triangleidx = (GLuint*)calloc(1, sizeof(GLuint));
    kroDelete(model);
}

TEST(ModelDeathTest, NullModelStopsWithTheAssertion)
{
    EXPECT_DEATH(kroFindGroup(nullptr, "a"), "model\\.cpp.*kroFindGroup.*Assertion `model' failed");
    EXPECT_DEATH(kroAddGroup(nullptr, "a"), "model\\.cpp.*kroFindGroup.*Assertion `model' failed");
    EXPECT_DEATH(kroDelete(nullptr), "model\\.cpp.*kroDelete.*Assertion `model' failed");
}
