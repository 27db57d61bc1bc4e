// The two core builds differ in one thing: whether an RGB-plus-tag page
// lets its page intent choose one bin for all tags.
#include <gtest/gtest.h>

#include "dizcolor/inputraster.h"

TEST(ColorFamily, TaggedBinListFollowsTheBuild) {
  EXPECT_EQ(dizcolor::TagAlwaysSplitsBins(), CVN_EXPECT_PB08 != 0);
}
