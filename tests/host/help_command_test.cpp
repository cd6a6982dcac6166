// The Help item of the built Velquin.so: it opens velquinhelp.pdf from the
// plug-in's own folder in a new document view, and without a readable
// guide there shows the host alert, in both cases giving back the host
// path it made.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sdk/as_fixed.h"
#include "platform/viewer/alert.h"
#include "plugin_session.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"

namespace {

using velquin_test::HostEntry;

// Records every host alert, answering its first button.
class AlertRecorder {
 public:
  AlertRecorder()
      : previous_(viewer::SetAlertHook([this](const viewer::AlertRecord& alert) {
          alerts.push_back(alert);
          return 1;
        })) {}
  ~AlertRecorder() { viewer::SetAlertHook(std::move(previous_)); }
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

  std::vector<viewer::AlertRecord> alerts;

 private:
  viewer::AlertHook previous_;
};

class HelpCommand : public host_test::PluginSession {
 protected:
  AVDoc ActiveView() { return HostEntry<AVAppGetActiveDocProc>(host_, kAcroViewHFTName, AVAppGetActiveDocSEL)(); }
  PDDoc DocumentOf(AVDoc view) { return HostEntry<AVDocGetPDDocProc>(host_, kAcroViewHFTName, AVDocGetPDDocSEL)(view); }
  int PageCountOf(AVDoc view) {
    return HostEntry<PDDocGetNumPagesProc>(host_, kPDModelHFTName, PDDocGetNumPagesSEL)(DocumentOf(view));
  }
  // The file a view shows, as the host opened it.
  std::string FileOf(AVDoc view) {
    const ASFile file = HostEntry<PDDocGetFileProc>(host_, kPDModelHFTName, PDDocGetFileSEL)(DocumentOf(view));
    const ASPathName path =
        HostEntry<ASFileAcquirePathNameProc>(host_, kAcroSupportHFTName, ASFileAcquirePathNameSEL)(file);
    const std::string text = reinterpret_cast<const char*>(path);
    HostEntry<ASFileSysReleasePathProc>(host_, kAcroSupportHFTName, ASFileSysReleasePathSEL)(
        HostEntry<ASGetDefaultFileSysProc>(host_, kAcroSupportHFTName, ASGetDefaultFileSysSEL)(), path);
    return text;
  }

  // A copy of the plug-in in a folder of its own, with what the case puts
  // beside it as velquinhelp.pdf (nothing when empty).
  std::filesystem::path CopyOfPlugin(const std::string& guide) {
    const std::filesystem::path folder = scratch_.File("plugin");
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(VELQUIN_PLUGIN_PATH, folder / "Velquin.so");
    if (!guide.empty()) velquin_test::WriteFile((folder / "velquinhelp.pdf").string(), guide);
    return folder;
  }
};

TEST_F(HelpCommand, OpensTheBuiltGuideInANewView) {
  ASSERT_TRUE(Load(VELQUIN_PLUGIN_PATH));
  const std::string pdf = scratch_.File("open.pdf");
  velquin_test::WriteFile(pdf, velquin_test::MakePdf(velquin_test::NumberedPages(1)));
  std::string error;
  AVDoc before = host_.OpenDocumentView(pdf, fixedOne, 0, &error);
  ASSERT_NE(before, nullptr) << error;

  AlertRecorder recorder;
  ASSERT_TRUE(host_.Menus().Execute(host_test::kHelpItem));
  EXPECT_TRUE(recorder.alerts.empty());
  AVDoc help = ActiveView();
  ASSERT_NE(help, nullptr);
  EXPECT_NE(help, before);
  const std::filesystem::path expected = std::filesystem::path(VELQUIN_PLUGIN_PATH).parent_path() / "velquinhelp.pdf";
  EXPECT_EQ(FileOf(help), expected.string());
  EXPECT_GE(PageCountOf(help), 1);
  EXPECT_EQ(host_.OpenDocumentCount(), 2);
  EXPECT_EQ(host_.LivePathCount(), 0);
}

TEST_F(HelpCommand, OpensTheGuideBesideTheCopyThatRuns) {
  // A three-page guide is not the built one: the copy looks in its own
  // folder, not where the build put the plug-in.
  const std::filesystem::path folder = CopyOfPlugin(velquin_test::MakePdf(velquin_test::NumberedPages(3)));
  ASSERT_TRUE(Load(folder / "Velquin.so"));
  AlertRecorder recorder;
  ASSERT_TRUE(host_.Menus().Execute(host_test::kHelpItem));
  EXPECT_TRUE(recorder.alerts.empty());
  AVDoc help = ActiveView();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(FileOf(help), (folder / "velquinhelp.pdf").string());
  EXPECT_EQ(PageCountOf(help), 3);
  EXPECT_EQ(host_.LivePathCount(), 0);
}

TEST_F(HelpCommand, AGuideThatCannotBeOpenedShowsTheAlert) {
  struct Case {
    const char* name;
    std::string guide;  // empty: none
  };
  const Case cases[] = {
      {"absent", ""},
      {"not a PDF file", velquin_test::Garbage(2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(scratch_.File("plugin"));
    const std::filesystem::path folder = CopyOfPlugin(c.guide);
    ASSERT_TRUE(Load(folder / "Velquin.so"));
    AlertRecorder recorder;
    ASSERT_TRUE(host_.Menus().Execute(host_test::kHelpItem));
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(recorder.alerts[0].iconType, 1);
    EXPECT_EQ(recorder.alerts[0].message, "Error getting the help file");
    EXPECT_EQ(recorder.alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(recorder.alerts[0].beep);
    EXPECT_EQ(ActiveView(), nullptr);
    EXPECT_EQ(host_.OpenDocumentCount(), 0);
    EXPECT_EQ(host_.LivePathCount(), 0);
    host_.UnloadPlugins();
  }
}

}  // namespace
