/*
 * Checks that next_zoom_level moves to the neighbouring entry of a sorted table that contains 1.0.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/key_bindings.h"

namespace kelvo::shell {
namespace {

TEST(ZoomLevels, StepsThroughTheTableAndStopsAtItsEnds) {
    auto levels = zoom_levels();
    ASSERT_TRUE(std::is_sorted(levels.begin(), levels.end()));
    ASSERT_NE(std::find(levels.begin(), levels.end(), 1.0), levels.end());
    // A value between entries goes to the nearest one in the step's direction, so 1.05 gives 1.1
    // or 1.0. A value within rounding of an entry counts as that entry: 1.1000001 steps up to
    // 1.25.
    struct Case {
        double current;
        int step;
        double next;
    } cases[] = {
        {1.0, 1, 1.1},  {1.0, -1, 0.9},  {1.1, 1, 1.25},    {1.1000001, 1, 1.25},
        {1.05, 1, 1.1}, {1.05, -1, 1.0}, {5.0, 1, 5.0},     {0.25, -1, 0.25},
        {7.0, -1, 5.0}, {0.1, 1, 0.25},  {0.5, 1, 2.0 / 3}, {0.6666667, -1, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.step);
        EXPECT_DOUBLE_EQ(next_zoom_level(c.current, c.step), c.next);
    }
}

}  // namespace
}  // namespace kelvo::shell
