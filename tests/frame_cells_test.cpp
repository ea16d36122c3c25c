// Cell hit boxes, drags and vectors, and the font table: none of it touches OpenGL.
#include <gtest/gtest.h>

#include "tests/settings_test.h"

// The test program's hit box reaches 30 pixels above the baseline (settings_test.cpp).
TEST(CellHit, BoxIsOpenOnEverySide)
{
    const struct
    {
        // The box spans 100 < x < 160 and 170 < y < 210, y growing downwards: 170 is the baseline
        // 200 less the 30 pixels above it. Each side is probed on its edge, which misses, and one
        // pixel inside, which hits.
        int x, y, hit;
    } edges[] = {{100, 200, 0}, {101, 200, 1}, {159, 200, 1}, {160, 200, 0}, {130, 171, 1}, {130, 170, 0}, {130, 209, 1}, {130, 210, 0}, {101, 171, 1}, {159, 209, 1}};
    _cell c = {7, 100, 200, 0.0f, 1.0f, 0.5f, 0.1f, "", "%.1f"};
    for (const auto& e : edges)
    {
        SCOPED_TRACE(testing::Message() << "at " << e.x << "," << e.y);
        // A hit returns the cell's id and a miss returns 0, so no cell may use 0 as its id.
        EXPECT_EQ(cell_hit(c, e.x, e.y), e.hit ? 7 : 0);
    }
}

TEST(CellUpdate, OnlyTheSelectedCellMoves)
{
    _cell a = {1, 0, 0, 0.0f, 10.0f, 5.0f, 0.5f, "", "%.1f"};
    _cell b = {2, 0, 0, 0.0f, 10.0f, 5.0f, 0.5f, "", "%.1f"};
    // cell_update compares the cell's id with this global: b goes from 5 to 5 + 4 * 0.5 = 7 and a
    // stays.
    selection = 2;
    cell_update(a, 4);
    cell_update(b, 4);
    EXPECT_FLOAT_EQ(a.value, 5.0f);
    EXPECT_FLOAT_EQ(b.value, 7.0f);
    // No cell has id 0, so this deselects; it also keeps the global from leaking into later tests.
    selection = 0;
    cell_update(b, 4);
    EXPECT_FLOAT_EQ(b.value, 7.0f);
}

TEST(CellUpdate, ClampsAtBothEndsAndRemembersNoOvershoot)
{
    _cell c = {3, 0, 0, -1.0f, 1.0f, 0.0f, 0.01f, "", "%.2f"};
    selection = 3;
    cell_update(c, 500);
    EXPECT_EQ(c.value, 1.0f);
    // The drag starts from the clamped 1.0, giving 0.99. Had the unclamped 0 + 500 * 0.01 = 5 been
    // kept, one pixel back would still show 1.
    cell_update(c, -1);
    EXPECT_FLOAT_EQ(c.value, 0.99f);
    cell_update(c, -1000);
    EXPECT_EQ(c.value, -1.0f);
    selection = 0;
}

TEST(CellUpdate, FlagJumpsBetweenZeroAndOneOnOnePixel)
{
    // The step equals the whole range, so one pixel crosses it and further pixels the same way are
    // clamped.
    _cell flag = {4, 0, 0, 0.0f, 1.0f, 0.0f, 1.0f, "", "%.1f"};
    selection = 4;
    cell_update(flag, 1);
    EXPECT_EQ(flag.value, 1.0f);
    cell_update(flag, 1);
    EXPECT_EQ(flag.value, 1.0f);
    cell_update(flag, -1);
    EXPECT_EQ(flag.value, 0.0f);
    cell_update(flag, -7);
    EXPECT_EQ(flag.value, 0.0f);
    selection = 0;
}

TEST(CellVector, CopiesInOrderAndNothingForNoCount)
{
    _cell rgba[4] = {{1, 0, 0, 0, 1, 0.1f, 0.01f, "", "%.2f"}, {2, 0, 0, 0, 1, 0.2f, 0.01f, "", "%.2f"}, {3, 0, 0, 0, 1, 0.3f, 0.01f, "", "%.2f"}, {4, 0, 0, 0, 1, 0.4f, 0.01f, "", "%.2f"}};
    // The fifth element is a sentinel: a copy of four must leave its 9 alone.
    float v[5] = {9, 9, 9, 9, 9};
    cell_vector(v, rgba, 4);
    EXPECT_EQ(v[0], 0.1f);
    EXPECT_EQ(v[1], 0.2f);
    EXPECT_EQ(v[2], 0.3f);
    EXPECT_EQ(v[3], 0.4f);
    EXPECT_EQ(v[4], 9.0f);

    float w[1] = {9};
    cell_vector(w, rgba, 0);
    cell_vector(w, rgba, -3);
    EXPECT_EQ(w[0], 9.0f);
}

// The test program's cut-off cell has id 5 (settings_test.cpp).
TEST(CellText, ZeroPrintsUnsignedAndTheCutOffAs180)
{
    // The sign goes only when the rounded text is zero: -0.004 rounds to 0.00, while -0.006 rounds
    // to -0.01 and keeps it.
    const struct
    {
        int id;
        float value;
        const char* format;
        const char* text;
    } rows[] = {
        // Twenty drag steps of 0.1 from 2 stop at about -3e-7, which prints as zero.
        {1, -3e-7f, "%.2f", "0.00"},
        {1, -0.004f, "%.2f", "0.00"},
        {1, -0.006f, "%.2f", "-0.01"},
        {1, -2.0f, "%.2f", "-2.00"},
        {1, 0.0f, "%.2f", "0.00"},
        {1, -0.0f, "%.1f", "0.0"},
        {1, -0.4f, "%.0f", "0"},
        {1, -0.6f, "%.0f", "-1"},
        {1, -1e-9f, "%.0f", "0"},
        {5, 91.0f, "%.0f", "180"},
        {5, 90.0f, "%.0f", "90"},
        {6, 91.0f, "%.0f", "91"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "cell " << r.id << " value " << r.value << " as " << r.format);
        _cell c = {r.id, 0, 0, -100.0f, 100.0f, r.value, 0.1f, "", r.format};
        char text[64];
        cell_text(c, text, sizeof text);
        EXPECT_STREQ(text, r.text);
    }
    // A short buffer gets as much of the text as fits.
    _cell c = {1, 0, 0, -100.0f, 100.0f, -0.001f, 0.1f, "", "%.2f"};
    // Room for two characters and the terminator; "-0" cut from "-0.00" and stripped of its sign
    // leaves "0".
    char text[3];
    cell_text(c, text, sizeof text);
    EXPECT_STREQ(text, "0");
}

TEST(SetFont, FamilyAndSizeTable)
{
    // This is the value before any setfont call, so it must be checked ahead of the loop.
    EXPECT_EQ(font_style, GLUT_BITMAP_TIMES_ROMAN_10);
    // A size the family lacks falls back to its 10 point font, the fixed fonts ignore the size,
    // and an unknown name, wrong case included, gives Helvetica 10.
    const struct
    {
        const char* name;
        int size;
        void* font;
    } rows[] = {
        {"helvetica", 12, GLUT_BITMAP_HELVETICA_12},
        {"helvetica", 18, GLUT_BITMAP_HELVETICA_18},
        {"helvetica", 14, GLUT_BITMAP_HELVETICA_10},
        {"times roman", 24, GLUT_BITMAP_TIMES_ROMAN_24},
        {"times roman", 12, GLUT_BITMAP_TIMES_ROMAN_10},
        {"8x13", 99, GLUT_BITMAP_8_BY_13},
        {"9x15", 0, GLUT_BITMAP_9_BY_15},
        {"Helvetica", 18, GLUT_BITMAP_HELVETICA_10},
        {"courier", 12, GLUT_BITMAP_HELVETICA_10},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.name << " " << r.size);
        setfont("8x13", 0); // something else first, so every row proves its own choice
        setfont(r.name, r.size);
        EXPECT_EQ(font_style, r.font);
    }
}
