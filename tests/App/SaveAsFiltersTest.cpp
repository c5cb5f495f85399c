/*
 * Checks how a chosen filter completes a path, whether it stands for ASCII output, and which
 * filter a path's own extension picks.
 */
#include "SaveAsFilters.h"

#include <gtest/gtest.h>

TEST(SaveAsFilters, ANameWithoutExtensionGetsTheChosenFormatsOne)
{
    const QStringList filters = SaveAsFilters::all();
    // The table indexes filters 0 to 4, so another count has to end the test before the first
    // lookup.
    ASSERT_EQ(filters.size(), 5);
    const struct
    {
        const char* path;
        // Index into filters: 0 and 1 both complete to .ply and differ only in isAscii.
        int filter;
        const char* completed;
        bool ascii;
    } cases[] = {
        {"/m/bunny", 0, "/m/bunny.ply", false}, {"/m/bunny", 1, "/m/bunny.ply", true},
        {"/m/bunny", 2, "/m/bunny.xyz", false}, {"/m/bunny", 3, "/m/bunny.off", false},
        {"/m/bunny", 4, "/m/bunny.obj", false}, {"/m/bunny.obj", 2, "/m/bunny.obj", false},
        {"/m/bunny.ply", 1, "/m/bunny.ply", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SaveAsFilters::completed(c.path, filters[c.filter]).toStdString(), c.completed);
        EXPECT_EQ(SaveAsFilters::isAscii(filters[c.filter]), c.ascii);
    }
    EXPECT_EQ(SaveAsFilters::forPath("/m/a.OBJ"), filters[4]);
    EXPECT_EQ(SaveAsFilters::forPath("/m/a.pcd"), filters[0]) << "a format not written: binary PLY";
}
