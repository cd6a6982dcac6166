// The menubar model through the menu operations of the AcroView table, as
// plug-ins add their items.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/viewer/menubar.h"
#include "tests/support/host_calls.h"

namespace {

using velquin_test::HostEntry;

// Globals, because the host calls the procedures below as plain functions that cannot reach the
// fixture.
bool gEnabled = false;
int gRuns = 0;
ASBool ComputeEnabled(void*) { return gEnabled; }
// Adds the client data instead of counting calls, so the sum also shows that the right pointer
// arrived.
void Execute(void* data) { gRuns += *static_cast<int*>(data); }

// Works the menus through the host's function table, then lets the tests check the result in the
// Menubar model. GoogleTest builds a new fixture, and so a new host_, for each test; only the
// globals outlive one and need the reset in SetUp.
class Menus : public testing::Test {
 protected:
  void SetUp() override {
    gEnabled = false;
    gRuns = 0;
  }
  // Null for an unknown name; a menu that is found is given back with ReleaseMenu.
  AVMenu Acquire(const char* name) {
    AVMenubar bar = HostEntry<AVAppGetMenubarProc>(host_, kAcroViewHFTName, AVAppGetMenubarSEL)();
    return HostEntry<AVMenubarAcquireMenuByNameProc>(host_, kAcroViewHFTName, AVMenubarAcquireMenuByNameSEL)(bar, name);
  }
  AVMenuItem NewItem(const char* title, const char* name) {
    return HostEntry<AVMenuItemNewProc>(host_, kAcroViewHFTName, AVMenuItemNewSEL)(title, name, nullptr, false, 0, 0,
                                                                                   nullptr, nullptr);
  }
  void Add(AVMenu menu, AVMenuItem item, ASInt32 position) {
    HostEntry<AVMenuAddMenuItemProc>(host_, kAcroViewHFTName, AVMenuAddMenuItemSEL)(menu, item, position);
  }
  void ReleaseItem(AVMenuItem item) {
    HostEntry<AVMenuItemReleaseProc>(host_, kAcroViewHFTName, AVMenuItemReleaseSEL)(item);
  }
  void ReleaseMenu(AVMenu menu) { HostEntry<AVMenuReleaseProc>(host_, kAcroViewHFTName, AVMenuReleaseSEL)(menu); }
  // Adds an item as a plug-in's initialisation does: new, procedures, add,
  // release item and menu.
  void AddAsAPlugin(const char* menuName, const char* name, ASInt32 position, bool withEnableProc, int* data) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The host is handed
    // the bare data pointer, so the int must live as long as the item can be run.
    AVMenu menu = Acquire(menuName);
    ASSERT_NE(menu, nullptr) << menuName;
    AVMenuItem item = NewItem(name, name);
    ASSERT_NE(item, nullptr);
    HostEntry<AVMenuItemSetExecuteProcProc>(host_, kAcroViewHFTName, AVMenuItemSetExecuteProcSEL)(
        item, reinterpret_cast<ASCallback>(&Execute), data);
    if (withEnableProc)
      HostEntry<AVMenuItemSetComputeEnabledProcProc>(host_, kAcroViewHFTName, AVMenuItemSetComputeEnabledProcSEL)(
          item, reinterpret_cast<ASCallback>(&ComputeEnabled), nullptr);
    Add(menu, item, position);
    // Must follow Add: an item released while in no menu is gone, whereas one in a menu stays
    // there.
    ReleaseItem(item);
    ReleaseMenu(menu);
  }

  viewer::Host host_;
};

TEST_F(Menus, TheNamedMenusExist) {
  for (const char* name : {"Extensions", "AboutExtensions", "UsingExtensions", "Export"}) {
    AVMenu menu = Acquire(name);
    EXPECT_NE(menu, nullptr) << name;
    ReleaseMenu(menu);
  }
  EXPECT_EQ(Acquire("NoSuchMenu"), nullptr);
}

// Laid out for a menubar: File holds Export, Plug-ins stands alone, Help
// holds About Plug-ins and Plug-in Help.
TEST_F(Menus, TheMenubarIsLaidOutForAWindow) {
  const viewer::Menubar& bar = host_.Menus();
  std::vector<std::string> titles;
  for (const viewer::Menu* m : bar.TopMenus()) titles.push_back(m->title);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Plug-ins", "Help"}));
  EXPECT_EQ(bar.TopMenus()[1], bar.FindMenu("Extensions"));
  // Stops the test here if the count is wrong, before items[0] is read.
  ASSERT_EQ(bar.TopMenus()[0]->items.size(), 1u);
  EXPECT_EQ(bar.TopMenus()[0]->items[0]->submenu, bar.FindMenu("Export"));
  ASSERT_EQ(bar.TopMenus()[2]->items.size(), 2u);
  EXPECT_EQ(bar.TopMenus()[2]->items[0]->submenu, bar.FindMenu("AboutExtensions"));
  EXPECT_EQ(bar.TopMenus()[2]->items[1]->submenu, bar.FindMenu("UsingExtensions"));
}

TEST_F(Menus, PositionZeroIsFirstAndBeyondTheEndIsLast) {
  int data = 1;
  // Step by step the menu holds A; B, A; B, A, C; then B, D, A, C. A position counts from the
  // items present at that moment, so 1 puts D straight after B, and a second 9999 lands behind the
  // first.
  AddAsAPlugin("Export", "A:Last", 9999, false, &data);
  AddAsAPlugin("Export", "B:First", 0, false, &data);
  AddAsAPlugin("Export", "C:Later", 9999, false, &data);
  AddAsAPlugin("Export", "D:Second", 1, false, &data);
  EXPECT_EQ(host_.Menus().ItemNames("Export"), (std::vector<std::string>{"B:First", "D:Second", "A:Last", "C:Later"}));
}

TEST_F(Menus, AnItemIsEnabledAsItsProcedureSaysAndRunsOnlyThen) {
  int data = 3;
  AddAsAPlugin("Extensions", "T:Export", 9999, true, &data);
  AddAsAPlugin("AboutExtensions", "T:About", 9999, false, &data);
  viewer::Menubar& bar = host_.Menus();
  // The item was added while gEnabled was false. Changing the flag below is enough to enable it,
  // so the procedure's answer has to be asked for anew and not kept from the time of adding.
  EXPECT_FALSE(bar.IsEnabled("T:Export"));
  // Execute returns false without running the procedure, so gRuns stays 0.
  EXPECT_FALSE(bar.Execute("T:Export"));
  EXPECT_EQ(gRuns, 0);
  gEnabled = true;
  EXPECT_TRUE(bar.IsEnabled("T:Export"));
  EXPECT_TRUE(bar.Execute("T:Export"));
  EXPECT_EQ(gRuns, 3);  // with its client data
  // No compute-enabled procedure: always enabled.
  gEnabled = false;
  EXPECT_TRUE(bar.IsEnabled("T:About"));
  EXPECT_TRUE(bar.Execute("T:About"));
  // 3 from the first run and 3 from this one, as both items share the same data.
  EXPECT_EQ(gRuns, 6);
  // An unknown name gives the same false as a disabled item.
  EXPECT_FALSE(bar.Execute("T:NoSuchItem"));
}

TEST_F(Menus, AReleasedItemStaysInItsMenuAndOneInNoMenuGoes) {
  int data = 1;
  AddAsAPlugin("UsingExtensions", "T:Help", 9999, false, &data);
  // AddAsAPlugin has already released its item, so the menu alone keeps it.
  EXPECT_NE(host_.Menus().FindItem("T:Help"), nullptr);
  AVMenuItem loose = NewItem("Loose", "T:Loose");
  ASSERT_NE(loose, nullptr);
  ReleaseItem(loose);
  EXPECT_EQ(host_.Menus().FindItem("T:Loose"), nullptr);
}

TEST_F(Menus, AnItemNeedsATitleAndAName) {
  // Either one missing makes creation return null, so there is no item to release.
  EXPECT_EQ(NewItem(nullptr, "T:NoTitle"), nullptr);
  EXPECT_EQ(NewItem("No name", nullptr), nullptr);
}

}  // namespace
