// The system's cursors and SetCursor, headless: recorded, not shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "platform/win32/cursor.h"

// Exercises the cursor calls with no window: handles are compared for identity, and a hook notes
// what SetCursor accepts. Both tests load their cursors afresh, relying on repeated loads giving
// one handle.
TEST(Cursor, LoadCursorGivesTheSystemsCursors) {
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  EXPECT_NE(wait, nullptr);
  EXPECT_NE(arrow, nullptr);
  EXPECT_NE(wait, arrow);
  EXPECT_EQ(LoadCursor(nullptr, IDC_WAIT), wait) << "the same handle every time";
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(32513)), nullptr) << "no other cursors";
  EXPECT_EQ(LoadCursor(nullptr, "IDC_WAIT"), nullptr);
  EXPECT_EQ(LoadCursor(reinterpret_cast<HINSTANCE>(&wait), IDC_WAIT), nullptr) << "no module cursors";
}

TEST(Cursor, SetCursorRecordsAndReturnsThePreviousOne) {
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  std::vector<HCURSOR> seen;
  auto previousHook = win32::SetCursorHook([&](HCURSOR c) { seen.push_back(c); });
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(GetCursor(), wait);
  // The address of a local is non-null yet no loaded cursor. The call still returns the current
  // one, and the hook stays silent, so `seen` ends with three entries for four calls.
  EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(&seen)), wait) << "not a cursor: nothing changes";
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_EQ(seen, (std::vector<HCURSOR>{arrow, wait, arrow}));
  // Headless, nothing is shown on a screen.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The hook holds `seen` by reference, so it must be replaced before the test returns.
  win32::SetCursorHook(std::move(previousHook));
}
