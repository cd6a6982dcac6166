// The host's side of a plug-in's life: binding, the initialisation
// callback once, the unload callback at the end with the plug-in's menu
// items withdrawn, and a plug-ins folder with files that are no plug-ins.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/viewer/menubar.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// A minimal plug-in living in the test: it binds Core and AcroView, adds
// one menu item when initialised and records each callback.
namespace mini {

std::vector<std::string> gCalls;
bool gInitAnswer = true;
HFT gCore = nullptr;
HFT gAcroView = nullptr;
ExtensionID gExtension = nullptr;

template <class Proc>
Proc Entry(HFT table, ASUns32 selector) {
  return reinterpret_cast<Proc>(table[selector]);
}

void Run(void*) { gCalls.push_back("run"); }

ASBool Init() {
  gCalls.push_back("init");
  AVMenubar bar = Entry<AVAppGetMenubarProc>(gAcroView, AVAppGetMenubarSEL)();
  AVMenu menu = Entry<AVMenubarAcquireMenuByNameProc>(gAcroView, AVMenubarAcquireMenuByNameSEL)(bar, "Extensions");
  AVMenuItem item = Entry<AVMenuItemNewProc>(gAcroView, AVMenuItemNewSEL)("Mini", "MINI:Item", nullptr, false, 0, 0,
                                                                          nullptr, gExtension);
  Entry<AVMenuItemSetExecuteProcProc>(gAcroView, AVMenuItemSetExecuteProcSEL)(item, reinterpret_cast<ASCallback>(&Run),
                                                                              nullptr);
  Entry<AVMenuAddMenuItemProc>(gAcroView, AVMenuAddMenuItemSEL)(menu, item, 9999);
  Entry<AVMenuItemReleaseProc>(gAcroView, AVMenuItemReleaseSEL)(item);
  Entry<AVMenuReleaseProc>(gAcroView, AVMenuReleaseSEL)(menu);
  return gInitAnswer;
}

ASBool Unload() {
  gCalls.push_back("unload");
  return true;
}

ASBool Handshake(ASUns32, void* data) {
  auto* h = static_cast<PIHandshakeData_V0200*>(data);
  h->extensionName = Entry<ASAtomFromStringProc>(gCore, ASAtomFromStringSEL)("MINI_Plugin");
  h->initCallback = reinterpret_cast<ASCallback>(&Init);
  h->unloadCallback = reinterpret_cast<ASCallback>(&Unload);
  return true;
}

ASBool Setup(ASUns32, void* data) {
  auto* sdk = static_cast<PISDKData_V0200*>(data);
  gCore = sdk->coreHFT;
  gExtension = sdk->extensionID;
  const ASAtom acroView = Entry<ASAtomFromStringProc>(gCore, ASAtomFromStringSEL)("AcroView");
  gAcroView = Entry<ASExtensionMgrGetHFTProc>(gCore, ASExtensionMgrGetHFTSEL)(acroView, HFTVersion(2, 2));
  sdk->handshakeCallback = reinterpret_cast<ASCallback>(&Handshake);
  return gAcroView != nullptr;
}

ASBool Main(ASUns32, ASUns32* answered, PISetupSDKProcType* setup, void*) {
  *answered = HANDSHAKE_V0200;
  *setup = &Setup;
  return true;
}

}  // namespace mini

class PluginLoading : public testing::Test {
 protected:
  void SetUp() override {
    mini::gCalls.clear();
    mini::gInitAnswer = true;
  }
};

TEST_F(PluginLoading, InitialisationOnceThenUnloadWithTheItemsWithdrawn) {
  viewer::Host host;
  const viewer::PluginBinding binding = host.BindEntryPoint(&mini::Main, "mini");
  ASSERT_TRUE(binding.Bound());
  EXPECT_EQ(binding.extensionName, "MINI_Plugin");
  EXPECT_TRUE(mini::gCalls.empty()) << "initialised before the host asked";
  host.InitPlugins();
  host.InitPlugins();
  EXPECT_EQ(mini::gCalls, std::vector<std::string>{"init"});
  ASSERT_NE(host.Menus().FindItem("MINI:Item"), nullptr);
  EXPECT_EQ(host.Menus().FindItem("MINI:Item")->owner, binding.extensionID);
  EXPECT_TRUE(host.Menus().Execute("MINI:Item"));
  host.UnloadPlugins();
  EXPECT_EQ(mini::gCalls, (std::vector<std::string>{"init", "run", "unload"}));
  EXPECT_EQ(host.Menus().FindItem("MINI:Item"), nullptr);
  EXPECT_TRUE(host.Plugins().empty());
}

// A plug-in whose initialisation fails keeps what it added and is unloaded
// at the end like any other.
TEST_F(PluginLoading, AFailedInitialisationIsReportedAndTheItemsStay) {
  mini::gInitAnswer = false;
  viewer::Host host;
  ASSERT_TRUE(host.BindEntryPoint(&mini::Main, "mini").Bound());
  host.InitPlugins();
  ASSERT_EQ(host.Plugins().size(), 1u);
  EXPECT_FALSE(host.Plugins()[0].initialised);
  EXPECT_NE(host.Menus().FindItem("MINI:Item"), nullptr);
  host.UnloadPlugins();
  EXPECT_EQ(mini::gCalls, (std::vector<std::string>{"init", "unload"}));
}

TEST_F(PluginLoading, TheHostUnloadsWhatIsLeftWhenItGoes) {
  {
    viewer::Host host;
    ASSERT_TRUE(host.BindEntryPoint(&mini::Main, "mini").Bound());
    host.InitPlugins();
  }
  EXPECT_EQ(mini::gCalls, (std::vector<std::string>{"init", "unload"}));
}

// Of a folder's files only the shared objects are tried; one that is no
// plug-in is reported and skipped, the real one is bound and initialised.
TEST_F(PluginLoading, AFolderLoadsEveryPluginInIt) {
  velquin_test::ScratchDir dir;
  std::filesystem::copy_file(VELQUIN_PLUGIN_PATH, dir.Path() / "Velquin.so");
  velquin_test::WriteFile(dir.File("broken.so"), velquin_test::Garbage(2000));
  velquin_test::WriteFile(dir.File("readme.txt"), "not a plug-in");
  viewer::Host host;
  testing::internal::CaptureStderr();
  host.LoadPlugins(dir.Path());
  const std::string printed = testing::internal::GetCapturedStderr();
  const std::vector<viewer::PluginBinding> plugins = host.Plugins();
  ASSERT_EQ(plugins.size(), 1u) << printed;
  EXPECT_EQ(plugins[0].extensionName, "OKRD_Velquin2");
  EXPECT_TRUE(plugins[0].initialised);
  EXPECT_NE(printed.find("plug-in " + dir.File("broken.so") + " not loaded"), std::string::npos) << printed;
  EXPECT_NE(printed.find("bound plug-in OKRD_Velquin2 (" + dir.File("Velquin.so") + ")"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("readme.txt"), std::string::npos) << printed;
}

// A raise with no exception frame to catch it cannot go anywhere: the
// process stops, saying why.
TEST(HostDeathTest, ARaiseOutsideAnyFrameStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  viewer::Host host;
  const auto raise = velquin_test::HostEntry<ASRaiseProc>(host, kCoreHFTName, ASRaiseSEL);
  EXPECT_DEATH(raise(ErrGeneral), "outside any exception frame");
}

}  // namespace
