/*
 * Checks a model's group list, its material lookup by name, and the release of everything it owns.
 * Each test that needs a model starts from baremodel, fills it through kroAddGroup or the helpers,
 * and ends with kroDelete, which frees the model together with its groups and tables. The release
 * test brackets building and deleting with the heap counter, so a block left behind shows up as a
 * nonzero balance.
 */
#include "kro/kro_internal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tests/heapcount.h"
#include "tests/testutil.h"

TEST(AddGroup, NewNameGoesToTheHeadAndExistingNameChangesNothing)
{
    _KROmodel* model = baremodel("hand.obj");
    _KROgroup* first = kroAddGroup(model, "default");
    _KROgroup* second = kroAddGroup(model, "body");
    EXPECT_EQ(model->groupcount, 2u);
    EXPECT_EQ(model->groups, second);
    EXPECT_EQ(second->next, first);
    EXPECT_STREQ(second->name, "body");
    EXPECT_EQ(second->trianglecount, 0u);
    EXPECT_EQ(second->triangleidx, nullptr);
    EXPECT_EQ(second->material, 0u);

    // "default" now sits behind "body", so finding it takes a walk past the head. The existing
    // group comes back without being moved to the front.
    EXPECT_EQ(kroAddGroup(model, "default"), first);
    EXPECT_EQ(model->groupcount, 2u);
    EXPECT_EQ(model->groups, second);
    kroDelete(model);
}

TEST(FindGroup, ComparesByteForByte)
{
    _KROmodel* model = baremodel("hand.obj");
    _KROgroup* plain = kroAddGroup(model, "body");
    _KROgroup* blank = kroAddGroup(model, " body");
    EXPECT_NE(plain, blank);
    EXPECT_EQ(model->groupcount, 2u);
    EXPECT_EQ(kroFindGroup(model, "body"), plain);
    EXPECT_EQ(kroFindGroup(model, " body"), blank);
    // Neither case nor a trailing blank is forgiven, and a miss gives null.
    EXPECT_EQ(kroFindGroup(model, "Body"), nullptr);
    EXPECT_EQ(kroFindGroup(model, "body "), nullptr);
    kroDelete(model);
}

TEST(FindMaterial, LowestIndexOfTheName)
{
    _KROmodel* model = baremodel("hand.obj");
    // "red" stands at 1 and 3, so a search that kept the last match would give 3.
    addmaterials(model, {"default", "red", "blue", "red"});
    EXPECT_EQ(kroFindMaterial(model, "default"), 0u);
    EXPECT_EQ(kroFindMaterial(model, "red"), 1u);
    EXPECT_EQ(kroFindMaterial(model, "blue"), 2u);
    kroDelete(model);
}

TEST(FindMaterial, MissingNamePrintsAndGivesTheDefault)
{
    _KROmodel* model = baremodel("hand.obj");
    addmaterials(model, {"default", "red"});
    testing::internal::CaptureStdout();
    // Index 0 is also a real hit for "default", so only the printed line tells a miss apart.
    EXPECT_EQ(kroFindMaterial(model, "Red"), 0u);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kroFindMaterial():  can't find material \"Red\".\n");
    kroDelete(model);

    // Without a table the loop has nothing to read.
    model = baremodel("hand.obj");
    testing::internal::CaptureStdout();
    EXPECT_EQ(kroFindMaterial(model, "red"), 0u);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kroFindMaterial():  can't find material \"red\".\n");
    EXPECT_EQ(model->materials, nullptr);
    kroDelete(model);
}

// Every block a model can own, counted as it is made and as kroDelete releases it.
TEST(Delete, ReleasesEveryBlockOfModelsWithAndWithoutOptionalParts)
{
    // Only what a bare model holds, and empty groups.
    heapcountstart();
    _KROmodel* model = baremodel("hand.obj");
    kroAddGroup(model, "default");
    kroAddGroup(model, "empty");
    kroDelete(model);
    EXPECT_EQ(heapcountstop(), 0);

    // Everything a model can own.
    heapcountstart();
    model = baremodel("hand.obj");
    model->mtllib = strdup("lib.mtl");
    model->vertexcount = 1;
    // Vertices, normals, texcoords and facet normals count from 1, so one entry needs room for
    // two: 2 * 3 floats here, 2 * 2 for texcoords. Triangles count from 0 and need no spare.
    model->vertices = (GLfloat*)calloc(6, sizeof(GLfloat));
    model->normalcount = 1;
    model->normals = (GLfloat*)calloc(6, sizeof(GLfloat));
    model->texcoordcount = 1;
    model->texcoords = (GLfloat*)calloc(4, sizeof(GLfloat));
    model->facetnormcount = 1;
    model->facetnorms = (GLfloat*)calloc(6, sizeof(GLfloat));
    model->trianglecount = 1;
    model->triangles = (_KROtriangle*)calloc(1, sizeof(_KROtriangle));
    addmaterials(model, {"default", "red"});
    addgroup(model, "default", {0}, 1);
    // A group with no triangles still owns a list block, which must be freed whatever its count.
    addgroup(model, "second", {0}, 0);
    long made = heapcountstop();
    // The record, its path and mtllib, five arrays, the table and two names, two groups with a name and a
    // list each.
    EXPECT_EQ(made, 17);
    heapcountstart();
    kroDelete(model);
    // The count restarts at zero, so releasing the 17 blocks gives -17.
    EXPECT_EQ(heapcountstop(), -made);
}

TEST(ModelDeathTest, NullModelStopsWithTheAssertion)
{
    EXPECT_DEATH(kroFindGroup(nullptr, "a"), "model\\.cpp.*kroFindGroup.*Assertion `model' failed");
    // kroAddGroup looks the name up first, so the assertion that fires is the one in kroFindGroup.
    EXPECT_DEATH(kroAddGroup(nullptr, "a"), "model\\.cpp.*kroFindGroup.*Assertion `model' failed");
    EXPECT_DEATH(kroDelete(nullptr), "model\\.cpp.*kroDelete.*Assertion `model' failed");
}
