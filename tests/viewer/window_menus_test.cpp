// The window's menu bar as the host's menubar model: the named menus, the
// items plug-ins add through the menu operations in their places, enabled
// by their compute-enabled procedures when their menu is about to show and
// run through the model when chosen.
#include <QApplication>
#include <QMenuBar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/host_calls.h"
#include "tests/viewer/window_support.h"

namespace {

using velquin_test::HostEntry;

bool gEnabled = false;
int gEnableCalls = 0;
int gRuns = 0;
ASBool ComputeEnabled(void*) {
  ++gEnableCalls;
  return gEnabled;
}
void Execute(void* data) { gRuns += *static_cast<int*>(data); }

class WindowMenus : public velquin_test::WindowTest {
 protected:
  void SetUp() override {
    gEnabled = false;
    gEnableCalls = 0;
    gRuns = 0;
  }

  AVMenu Acquire(const char* name) {
    AVMenubar bar = HostEntry<AVAppGetMenubarProc>(host_, kAcroViewHFTName, AVAppGetMenubarSEL)();
    return HostEntry<AVMenubarAcquireMenuByNameProc>(host_, kAcroViewHFTName, AVMenubarAcquireMenuByNameSEL)(bar, name);
  }

  // Adds an item as a plug-in's initialisation does: new, procedures,
  // add at a position, release item and menu. A submenu makes it open
  // that menu.
  void Add(const char* menuName, const char* title, const char* name, ASInt32 position, bool withEnableProc,
           const char* submenu = nullptr) {
    AVMenu menu = Acquire(menuName);
    ASSERT_NE(menu, nullptr) << menuName;
    AVMenu sub = submenu ? Acquire(submenu) : nullptr;
    AVMenuItem item = HostEntry<AVMenuItemNewProc>(host_, kAcroViewHFTName, AVMenuItemNewSEL)(title, name, sub, false,
                                                                                              0, 0, nullptr, nullptr);
    ASSERT_NE(item, nullptr);
    HostEntry<AVMenuItemSetExecuteProcProc>(host_, kAcroViewHFTName, AVMenuItemSetExecuteProcSEL)(
        item, reinterpret_cast<ASCallback>(&Execute), &data_);
    if (withEnableProc)
      HostEntry<AVMenuItemSetComputeEnabledProcProc>(host_, kAcroViewHFTName, AVMenuItemSetComputeEnabledProcSEL)(
          item, reinterpret_cast<ASCallback>(&ComputeEnabled), nullptr);
    HostEntry<AVMenuAddMenuItemProc>(host_, kAcroViewHFTName, AVMenuAddMenuItemSEL)(menu, item, position);
    HostEntry<AVMenuItemReleaseProc>(host_, kAcroViewHFTName, AVMenuItemReleaseSEL)(item);
    HostEntry<AVMenuReleaseProc>(host_, kAcroViewHFTName, AVMenuReleaseSEL)(menu);
    if (sub) HostEntry<AVMenuReleaseProc>(host_, kAcroViewHFTName, AVMenuReleaseSEL)(sub);
  }

  // Opens a menu as a user does and closes it again: its actions as shown.
  std::vector<QAction*> Open(QMenu* menu) {
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    std::vector<QAction*> shown;
    for (QAction* action : menu->actions()) shown.push_back(action);
    menu->hide();
    return shown;
  }

  // What a menu shows when opened: each item's text, "-" for a separator.
  std::vector<std::string> Texts(QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* action : Open(menu)) texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
  }
  std::vector<std::string> Names(QMenu* menu) {
    std::vector<std::string> names;
    for (QAction* action : Open(menu)) names.push_back(action->objectName().toStdString());
    return names;
  }

  int data_ = 5;
};

TEST_F(WindowMenus, TheMenuBarHoldsTheHostsNamedMenus) {
  std::vector<std::string> titles;
  for (QAction* action : window_->menuBar()->actions()) titles.push_back(action->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Plug-ins", "Help"}));
  EXPECT_EQ(window_->menuBar()->actions()[1]->menu(), Menu("Extensions"));
  EXPECT_EQ(Texts(Menu("File")),
            (std::vector<std::string>{"&Open...", "Open in &New Window...", "Open &Recent", "Export", "-", "&Quit"}));
  EXPECT_EQ(Texts(Menu("Help")), (std::vector<std::string>{"About Plug-ins", "Plug-in Help"}));
  std::vector<QMenu*> helpSubmenus;
  for (QAction* action : Open(Menu("Help"))) helpSubmenus.push_back(action->menu());
  EXPECT_EQ(helpSubmenus, (std::vector<QMenu*>{Menu("AboutExtensions"), Menu("UsingExtensions")}));
  EXPECT_EQ(Open(Menu("File"))[3]->menu(), Menu("Export"));
}

// Items come after the window was made: each menu shows the model as it is
// when it opens.
TEST_F(WindowMenus, ItemsStandWhereTheirPositionsPutThem) {
  for (const char* menu : {"Export", "Extensions"}) {
    const std::string m = menu;
    Add(menu, "Last", ("T:" + m + "Last").c_str(), 9999, false);
    Add(menu, "First", ("T:" + m + "First").c_str(), 0, false);
    Add(menu, "End", ("T:" + m + "End").c_str(), 9999, false);
    EXPECT_EQ(Names(Menu(menu)), (std::vector<std::string>{"T:" + m + "First", "T:" + m + "Last", "T:" + m + "End"}));
    EXPECT_EQ(Texts(Menu(menu)), (std::vector<std::string>{"First", "Last", "End"}));
  }
  Add("AboutExtensions", "About T", "T:About", 9999, false);
  Add("UsingExtensions", "T Help", "T:Help", 9999, false);
  EXPECT_EQ(Names(Menu("AboutExtensions")), std::vector<std::string>{"T:About"});
  EXPECT_EQ(Names(Menu("UsingExtensions")), std::vector<std::string>{"T:Help"});
}

TEST_F(WindowMenus, TheComputeEnabledProcedureDecidesWhenTheMenuOpens) {
  Add("Export", "Image", "T:Image", 0, true);
  Add("Export", "Always", "T:Always", 9999, false);
  const int before = gEnableCalls;
  std::vector<QAction*> shown = Open(Menu("Export"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_GT(gEnableCalls, before);
  EXPECT_FALSE(shown[0]->isEnabled());
  EXPECT_TRUE(shown[1]->isEnabled());
  gEnabled = true;
  shown = Open(Menu("Export"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0]->isEnabled());
  gEnabled = false;
  shown = Open(Menu("Export"));
  EXPECT_FALSE(shown[0]->isEnabled());
}

TEST_F(WindowMenus, ChoosingAnItemRunsItsExecuteProcedure) {
  Add("Extensions", "Export Image", "T:Export", 9999, true);
  gEnabled = true;
  std::vector<QAction*> shown = Open(Menu("Extensions"));
  ASSERT_EQ(shown.size(), 1u);
  shown[0]->trigger();
  EXPECT_EQ(gRuns, 5);  // with its client data
  // Disabled when the menu last opened: choosing it does nothing.
  gEnabled = false;
  shown = Open(Menu("Extensions"));
  shown[0]->trigger();
  EXPECT_EQ(gRuns, 5);
}

// An item may open one of the host's menus; one that would open the menu
// it stands in is left out rather than shown within itself.
TEST_F(WindowMenus, AnItemOpensTheMenuItNames) {
  Add("Extensions", "More exports", "T:More", 9999, false, "Export");
  Add("Extensions", "Loop", "T:Loop", 9999, false, "Extensions");
  Add("Export", "Inner", "T:Inner", 9999, false);
  std::vector<QAction*> shown = Open(Menu("Extensions"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->text(), "More exports");
  ASSERT_EQ(shown[0]->menu(), Menu("Export"));
  EXPECT_EQ(Names(Menu("Export")), std::vector<std::string>{"T:Inner"});
}

TEST_F(WindowMenus, AnAmpersandInATitleIsShownAsItIs) {
  Add("Extensions", "Save & Export", "T:Amp", 9999, false);
  EXPECT_EQ(Texts(Menu("Extensions")), std::vector<std::string>{"Save && Export"});
}

}  // namespace
