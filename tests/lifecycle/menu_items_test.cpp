// The plug-in's menu items as the built Velquin.so puts them into the
// viewer's menubar: where they stand, what they are made with, when they
// are enabled, and what a missing parent menu does to the initialisation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sdk/as_fixed.h"
#include "tests/host/plugin_session.h"
#include "tests/support/pdf_fixture.h"

namespace {

using host_test::kAboutItem;
using host_test::kFileExportItem;
using host_test::kHelpItem;
using host_test::kPluginsExportItem;

struct ItemCase {
  const char* name;
  const char* menu;
  const char* title;
  bool first;          // first of its menu, else last
  bool needsDocument;  // enabled only while a document view is active
};

const ItemCase kItems[] = {
    {kAboutItem, "AboutExtensions", "Okrid Velquin 4.0", false, false},
    {kPluginsExportItem, "Extensions", "Export Image...(Okrid Velquin 4.0)", false, true},
    {kFileExportItem, "Export", "Image...(Okrid Velquin 4.0)", true, true},
    {kHelpItem, "UsingExtensions", "Okrid Velquin 4.0 Help", false, false},
};

class MenuItems : public host_test::PluginSession {};

TEST_F(MenuItems, StandInTheirMenusAsMade) {
  // Two items of another owner stand in each menu before the plug-in adds
  // its own, so that "first" and "last" mean something.
  viewer::Menubar& menus = host_.Menus();
  for (const ItemCase& c : kItems) {
    for (const char* other : {"other:one", "other:two"}) {
      viewer::MenuItem* item = menus.NewItem(other, std::string(c.menu) + other, nullptr, nullptr);
      menus.AddItem(menus.FindMenu(c.menu), item, 9999);
    }
  }
  ASSERT_TRUE(Load(VELQUIN_PLUGIN_PATH));
  ASSERT_TRUE(Initialised());
  const ExtensionID owner = host_.Plugins().front().extensionID;
  for (const ItemCase& c : kItems) {
    SCOPED_TRACE(c.name);
    const std::string one = std::string(c.menu) + "other:one";
    const std::string two = std::string(c.menu) + "other:two";
    const std::vector<std::string> expected =
        c.first ? std::vector<std::string>{c.name, one, two} : std::vector<std::string>{one, two, c.name};
    EXPECT_EQ(menus.ItemNames(c.menu), expected);
    const viewer::MenuItem* item = menus.FindItem(c.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title, c.title);
    EXPECT_EQ(item->parent, menus.FindMenu(c.menu));
    EXPECT_EQ(item->submenu, nullptr);
    EXPECT_EQ(item->owner, owner);
    EXPECT_NE(item->execute, nullptr);
    EXPECT_EQ(item->executeData, nullptr);
    EXPECT_EQ(item->computeEnabled != nullptr, c.needsDocument);
    EXPECT_EQ(item->computeEnabledData, nullptr);
    EXPECT_TRUE(item->released) << "the plug-in kept its reference to the item";
  }
  for (const viewer::Menu* menu : {menus.FindMenu("AboutExtensions"), menus.FindMenu("Extensions"),
                                   menus.FindMenu("Export"), menus.FindMenu("UsingExtensions")})
    EXPECT_EQ(menu->acquired, 0) << menu->name << " was not released";
}

TEST_F(MenuItems, ExportItemsAreEnabledOnlyWhileADocumentIsOpen) {
  ASSERT_TRUE(Load(VELQUIN_PLUGIN_PATH));
  const std::string pdf = scratch_.File("one.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(1)));
  const auto expectEnabled = [&](bool documentOpen) {
    for (const ItemCase& c : kItems)
      EXPECT_EQ(host_.Menus().IsEnabled(c.name), documentOpen || !c.needsDocument)
          << c.name << (documentOpen ? " with" : " without") << " a document";
  };
  expectEnabled(false);
  std::string error;
  AVDoc view = host_.OpenDocumentView(pdf, fixedOne, 0, &error);
  ASSERT_NE(view, nullptr) << error;
  expectEnabled(true);
  host_.CloseDocumentView(view);
  expectEnabled(false);
}

TEST_F(MenuItems, InitialisationStartsTheAutomationService) {
  ASSERT_TRUE(Load(VELQUIN_PLUGIN_PATH));
  EXPECT_TRUE(Initialised());
  EXPECT_EQ(Probe(), 0);
}

// The viewer always has all four menus; a host without "Export" is made by
// putting a lookup in front of the real one that knows no such menu.
AVMenubarAcquireMenuByNameProc gRealAcquire = nullptr;
AVMenu AcquireAllButExport(AVMenubar menubar, const char* name) {
  return std::string(name) == "Export" ? nullptr : gRealAcquire(menubar, name);
}

TEST_F(MenuItems, AMissingParentMenuEndsInitialisationWithoutTheService) {
  HFT acroView = host_.Table(kAcroViewHFTName);
  gRealAcquire = reinterpret_cast<AVMenubarAcquireMenuByNameProc>(acroView[AVMenubarAcquireMenuByNameSEL]);
  acroView[AVMenubarAcquireMenuByNameSEL] =
      reinterpret_cast<HFTEntry>(static_cast<AVMenubarAcquireMenuByNameProc>(&AcquireAllButExport));
  ASSERT_TRUE(Load(VELQUIN_PLUGIN_PATH));
  EXPECT_FALSE(Initialised());
  // The two items made before the Export item stay; the two from it on are
  // never made.
  EXPECT_NE(host_.Menus().FindItem(kAboutItem), nullptr);
  EXPECT_NE(host_.Menus().FindItem(kPluginsExportItem), nullptr);
  EXPECT_EQ(host_.Menus().FindItem(kFileExportItem), nullptr);
  EXPECT_EQ(host_.Menus().FindItem(kHelpItem), nullptr);
  EXPECT_EQ(Probe(), host_test::kNoServiceExit);
}

}  // namespace
