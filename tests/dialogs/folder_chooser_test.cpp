// The folder chooser on the real folder browser, answered through the
// browser's answer hook on the offscreen platform: what the browser shows,
// what Browse gives back, and every way it fails.
#include "plugin/dialogs/folder_chooser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/win32/folder_browser.h"
#include "platform/win32/message_box.h"
#include "platform/win32/process_state.h"
#include "tests/support/folder_browser_driver.h"
#include "tests/support/message_recorder.h"
#include "tests/support/scratch_dir.h"

namespace {

using velquin_test::FolderBrowserDriver;

// An image index that no browser gives, to see whether Browse changed it.
constexpr int kUntouchedImage = -7;

// Gives each test a scratch folder with in/pdf and out, so a case can take "in" as its root and
// name one folder below it and one beside it.
class FolderChooserTest : public ::testing::Test {
 protected:
  // Creating in/pdf creates its parent "in" as well, which the cases use as a root.
  void SetUp() override {
    std::filesystem::create_directories(Folder("in/pdf"));
    std::filesystem::create_directories(Folder("out"));
  }
  std::string Folder(const std::string& relative) const { return scratch_.File(relative); }

  velquin_test::ScratchDir scratch_;
};

}  // namespace

// The empty root and initial folder matter to the browsing cases below: there an empty root is
// shown as "/" and an empty initial folder as no selection.
TEST_F(FolderChooserTest, StartsWithTheDefaultTitleAndNoFolders) {
  const FolderChooser chooser;
  EXPECT_EQ(chooser.title, "Please Select the folder that contains all the PDF file");
  EXPECT_EQ(chooser.path, "");
  EXPECT_EQ(chooser.rootFolder, "");
  EXPECT_EQ(chooser.initialFolder, "");
  EXPECT_EQ(chooser.imageIndex, 0);
}

TEST_F(FolderChooserTest, BrowsesWithItsTitleRootAndInitialFolder) {
  // "selected": the browser gives back the folder selected when it opened.
  const std::string selected = "selected";
  // One Browse call: what the chooser is given, what the browser must show for it, and what must
  // come back. The shown values are checked for cancelled cases too, since the browser opens in
  // every case here.
  struct Case {
    const char* name;
    std::string title;
    std::string rootFolder;
    std::string initialFolder;
    std::optional<std::string> answer;  // nullopt: Cancel
    std::string shownTitle;
    std::string shownRoot;
    std::string shownSelection;
    std::optional<std::string> path;  // nullopt: Browse is false
  };
  // The root limits both ends. With root "in", the initial folder "out" is shown as no selection,
  // and the answer "out" makes Browse false although the browser was shown. The initial folder
  // "in/pdf/" is shown, and given back, without its trailing slash.
  const Case cases[] = {
      {"the batch output folder", "Please select a folder to save TIFF file(s)", "", "", Folder("out"),
       "Please select a folder to save TIFF file(s)", "/", "", Folder("out")},
      {"an empty title shows Open", "", "", "", Folder("out"), "Open", "/", "", Folder("out")},
      {"a folder below the root", "Pick", Folder("in"), "", Folder("in/pdf"), "Pick", Folder("in"), "",
       Folder("in/pdf")},
      {"the initial folder is selected", "Pick", "", Folder("in/pdf"), selected, "Pick", "/", Folder("in/pdf"),
       Folder("in/pdf")},
      {"the initial folder under the root", "Pick", Folder("in"), Folder("in/pdf/"), selected, "Pick", Folder("in"),
       Folder("in/pdf"), Folder("in/pdf")},
      {"an initial folder outside the root is not selected", "Pick", Folder("in"), Folder("out"), std::nullopt, "Pick",
       Folder("in"), "", std::nullopt},
      {"an initial folder that does not exist", "Pick", "", Folder("missing"), std::nullopt, "Pick", "/", "",
       std::nullopt},
      {"an answer outside the root is Cancel", "Pick", Folder("in"), "", Folder("out"), "Pick", Folder("in"), "",
       std::nullopt},
      {"Cancel", "Pick", "", Folder("out"), std::nullopt, "Pick", "/", Folder("out"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velquin_test::MessageRecorder messages;
    FolderBrowserDriver driver([&](const win32::FolderBrowserView& view) -> std::optional<std::string> {
      // A Cancel case holds nullopt, which never equals a string, so it passes this test and is
      // returned as it is.
      if (c.answer == selected) return view.selected;
      return c.answer;
    });
    // Counted before the chooser runs and compared afterwards, so the check is on what this Browse
    // leaves behind and not on the total.
    const size_t liveItems = win32::State().shellItems.size();
    FolderChooser chooser;
    chooser.title = c.title;
    chooser.rootFolder = c.rootFolder;
    chooser.initialFolder = c.initialFolder;
    // Both fields start with values no case expects, because failure treats them differently: path
    // must be emptied, while imageIndex must stay as it was.
    chooser.path = "stale";
    chooser.imageIndex = kUntouchedImage;

    EXPECT_EQ(chooser.Browse(), c.path.has_value());
    // Asserted, since the lines below index views[0]; a failure here ends the whole test and not
    // just this case.
    ASSERT_EQ(driver.views.size(), 1u);
    EXPECT_EQ(driver.views[0].title, c.shownTitle);
    EXPECT_EQ(driver.views[0].root, c.shownRoot);
    EXPECT_EQ(driver.views[0].selected, c.shownSelection);
    EXPECT_EQ(chooser.path, c.path.value_or(""));
    EXPECT_EQ(chooser.imageIndex, c.path ? win32::kFolderIconIndex : kUntouchedImage);
    EXPECT_EQ(win32::State().shellItems.size(), liveItems) << "every item is freed";
    EXPECT_TRUE(messages.records.empty());
  }
}

TEST_F(FolderChooserTest, ARootFolderThatCannotBeParsedShowsNothing) {
  // MAX_PATH counts the terminator, so a path of MAX_PATH characters is already one too long.
  const std::string tooLong = velquin_test::MakeFolderOfLength(Folder("in"), MAX_PATH);
  std::ofstream(Folder("file")) << "not a folder";
  // Four ways to fail: a folder that does not exist, a regular file, a relative name and a path
  // that is too long.
  const std::string roots[] = {Folder("missing"), Folder("file"), "in", tooLong};
  for (const std::string& root : roots) {
    SCOPED_TRACE(root);
    velquin_test::MessageRecorder messages;
    // The answer is a real folder, so a false result comes from the root and not from a Cancel.
    FolderBrowserDriver driver(FolderBrowserDriver::Always(Folder("in")));
    FolderChooser chooser;
    chooser.rootFolder = root;
    chooser.imageIndex = kUntouchedImage;
    EXPECT_FALSE(chooser.Browse());
    EXPECT_TRUE(driver.views.empty()) << "no browser was shown";
    EXPECT_TRUE(messages.records.empty());
    EXPECT_EQ(chooser.imageIndex, kUntouchedImage);
  }
}

// With no root set, the long folder is not refused for lying outside one; its length is the
// reason. The path must come back empty, because a shortened one would name a different folder.
TEST_F(FolderChooserTest, AChosenFolderWhosePathDoesNotFitIsRefusedNotCut) {
  const std::string deep = velquin_test::MakeFolderOfLength(Folder("out"), MAX_PATH + 40);
  FolderBrowserDriver driver(FolderBrowserDriver::Always(deep));
  const size_t liveItems = win32::State().shellItems.size();
  FolderChooser chooser;
  EXPECT_FALSE(chooser.Browse());
  EXPECT_EQ(chooser.path, "");
  EXPECT_EQ(win32::State().shellItems.size(), liveItems) << "the chosen item is freed";
}

TEST_F(FolderChooserTest, HeadlessWithoutAnAnswerIsCancel) {
  // Asserted before Browse, since with a screen the browser could open and wait for a user.
  ASSERT_TRUE(win32::IsHeadless());
  // An empty hook leaves nobody to answer. The previous one is put back at the end, and the checks
  // in between are EXPECTs, which do not return early, so that line is reached.
  const win32::FolderBrowserAnswerHook previous = win32::SetFolderBrowserAnswerHook({});
  FolderChooser chooser;
  chooser.imageIndex = kUntouchedImage;
  EXPECT_FALSE(chooser.Browse());
  EXPECT_EQ(chooser.imageIndex, kUntouchedImage);
  win32::SetFolderBrowserAnswerHook(previous);
}
