// Linked into the test programs of one display depth (VELQUIN_DISPLAY_DEPTH):
// sets the depth before main, so before any test makes a device context.
#include <gtest/gtest.h>

#include "platform/win32/process_state.h"

namespace {
const bool kDepthSet = win32::SetDisplayDepth(VELQUIN_DISPLAY_DEPTH);
}

TEST(DisplayDepth, IsTheProgramsDepth) {
  EXPECT_TRUE(kDepthSet);
  EXPECT_EQ(win32::DisplayDepth(), VELQUIN_DISPLAY_DEPTH);
}
