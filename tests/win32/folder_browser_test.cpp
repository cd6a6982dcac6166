// The folder browser, a real dialog on the offscreen platform, answered
// through the answer hook: what it shows, what an answer gives back, the
// callback and its selection message, shell items and their limits.
#include "platform/win32/folder_browser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/message_box.h"
#include "platform/win32/process_state.h"
#include "tests/support/folder_browser_driver.h"
#include "tests/support/scratch_dir.h"

namespace {

using velquin_test::FolderBrowserDriver;
namespace fs = std::filesystem;

// A scratch tree: base/a/b, base/ab (a sibling whose name starts like a's),
// base/.hidden, a regular file base/file and base/link, a symbolic link to
// base/a.
class FolderBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    // Making a/b also makes a, since create_directories creates the missing parents of a path too.
    fs::create_directories(Folder("a/b"));
    fs::create_directories(Folder("ab"));
    fs::create_directories(Folder(".hidden"));
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before a test looks at it.
    std::ofstream(Folder("file")) << "not a folder";
    fs::create_directory_symlink(Folder("a"), Folder("link"));
  }

  std::string Base() const { return scratch_.Path().string(); }
  // Builds a path below the base and promises nothing about what is there: tests also pass it
  // names of a missing folder and of a regular file.
  std::string Folder(const std::string& relative) const { return scratch_.File(relative); }

  // An item of a folder that must parse.
  static LPITEMIDLIST Parsed(const std::string& path) {
    // The check below is an EXPECT, so a failed parse is reported and the test goes on. The caller
    // owns the item that comes back and releases it with ILFree.
    LPITEMIDLIST item = nullptr;
    EXPECT_EQ(SHParseDisplayName(path.c_str(), &item), S_OK) << path;
    return item;
  }

  // Gives nullopt when the lookup is refused, so that a refusal cannot be confused with a path
  // that happens to be empty.
  static std::optional<std::string> PathOf(LPCITEMIDLIST item) {
    char path[MAX_PATH];
    if (!SHGetPathFromIDListA(item, path)) return std::nullopt;
    return std::string(path);
  }

  // gtest builds a new fixture object for each test, so each test gets a tree of its own and may
  // change it, as the one that removes a/b does.
  velquin_test::ScratchDir scratch_;
};

// The name and image are copied whether or not an item came back, so a test can see that a
// cancelled browse left both alone.
struct Browsed {
  std::optional<std::string> path;  // nullopt: no item (Cancel)
  std::string displayName;
  int image;
};

// Browses with `info` (its display-name buffer and image supplied here) and
// frees the item it gives.
Browsed Browse(BROWSEINFOA info) {
  // The buffer and the image number start with marks that a successful browse replaces; after a
  // Cancel, "untouched" and -1 must still be there.
  char displayName[MAX_PATH] = "untouched";
  // info is this function's own copy, so the pointer to the local buffer never reaches the
  // caller's structure and cannot dangle there.
  info.pszDisplayName = displayName;
  info.iImage = -1;
  Browsed result{std::nullopt, "", -1};
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  if (item) {
    char path[MAX_PATH];
    // The path has to be read before ILFree, because a freed item no longer gives one.
    EXPECT_TRUE(SHGetPathFromIDListA(item, path));
    result.path = path;
    ILFree(item);
  }
  result.displayName = displayName;
  result.image = info.iImage;
  return result;
}

// The browser's HWND is the address of its dialog widget, so this cast and the two lookups below
// hold only while the dialog exists, that is, inside the callback.
QWidget* WidgetOf(HWND browser) { return reinterpret_cast<QWidget*>(browser); }
// findChild looks through all descendants and gives null if none matches. The callers use the
// result unchecked and so count on the dialog having a tree and a button box with an OK button.
QTreeView* TreeOf(HWND browser) { return WidgetOf(browser)->findChild<QTreeView*>(); }
QPushButton* OkOf(HWND browser) {
  return WidgetOf(browser)->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

}  // namespace

// Dots and doubled or trailing slashes are cleaned away, while a link keeps its own name instead
// of its target's. The path must also exist as written: "a/b/.." gives a, but "missing/.." and
// "file/.." are refused even though cleaning the text alone would lead to the base folder.
TEST_F(FolderBrowser, ParsesExistingAbsoluteFoldersIntoCleanedPaths) {
  struct Case {
    std::string path;
    std::optional<std::string> parsed;  // nullopt: refused
  };
  const Case cases[] = {
      {Folder("a/b"), Folder("a/b")},
      {Folder("a/b/"), Folder("a/b")},
      {Base() + "//a/./b", Folder("a/b")},
      {Folder("a/b/.."), Folder("a")},
      {Folder("link"), Folder("link")},
      {"/", "/"},
      {Folder("missing"), std::nullopt},
      {Folder("missing/.."), std::nullopt},
      {Folder("file"), std::nullopt},
      {Folder("file/.."), std::nullopt},
      {"a/b", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The item starts as its own address, which is not null, so the null expected after a refusal
    // must have been written by the call.
    LPITEMIDLIST item = reinterpret_cast<LPITEMIDLIST>(&item);
    const HRESULT result = SHParseDisplayName(c.path.c_str(), &item);
    if (!c.parsed) {
      EXPECT_NE(result, S_OK);
      EXPECT_EQ(item, nullptr);
      continue;
    }
    EXPECT_EQ(result, S_OK);
    // Both sides are optionals, so a lookup that fails here gives nullopt and is reported as a
    // difference from the expected path.
    EXPECT_EQ(PathOf(item), c.parsed);
    ILFree(item);
  }
  // A null path must clear the item as well. With a null place for the item there is nothing to
  // clear, and only the result tells of the refusal.
  LPITEMIDLIST item = reinterpret_cast<LPITEMIDLIST>(&item);
  EXPECT_NE(SHParseDisplayName(nullptr, &item), S_OK);
  EXPECT_EQ(item, nullptr);
  EXPECT_NE(SHParseDisplayName(Folder("a").c_str(), nullptr), S_OK);
}

// MAX_PATH is 260 and counts the closing zero, so 259 characters are the most that a MAX_PATH
// buffer can take; one more is refused at parsing.
TEST_F(FolderBrowser, ParsingRefusesPathsOfMaxPathCharactersOrLonger) {
  const std::string longest = velquin_test::MakeFolderOfLength(Base(), MAX_PATH - 1);
  const std::string tooLong = velquin_test::MakeFolderOfLength(Base(), MAX_PATH);
  // The helper's lengths are checked first, because the two parses below prove nothing unless they
  // lie on either side of the limit.
  ASSERT_EQ(longest.size(), 259u);
  ASSERT_EQ(tooLong.size(), 260u);
  LPITEMIDLIST item = Parsed(longest);
  EXPECT_EQ(PathOf(item), longest);
  ILFree(item);
  // item still holds the freed handle at this point, so the null expected next shows that the
  // refusal overwrote it.
  EXPECT_NE(SHParseDisplayName(tooLong.c_str(), &item), S_OK);
  EXPECT_EQ(item, nullptr);
}

TEST_F(FolderBrowser, ItemsAreLiveUntilFreedAndForeignOnesAreRefused) {
  // Counts are compared with this starting value, so items that other code in the process keeps
  // alive do not disturb the test.
  const size_t liveBefore = win32::State().shellItems.size();
  LPITEMIDLIST item = Parsed(Folder("a"));
  EXPECT_EQ(win32::State().shellItems.size(), liveBefore + 1);
  ILFree(item);
  EXPECT_EQ(win32::State().shellItems.size(), liveBefore);
  ILFree(item);  // no longer live: ignored
  ILFree(nullptr);
  // The old text makes visible that a refused lookup empties the buffer and does not just leave it
  // as it was.
  char path[MAX_PATH] = "old";
  EXPECT_FALSE(SHGetPathFromIDListA(item, path)) << "a freed item";
  EXPECT_STREQ(path, "");
  // The address of a local int was never given out as an item, so it has to be refused by the
  // address alone.
  int foreign = 0;
  EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(&foreign), path));
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
  // A live item is needed here, so that the null buffer is the one reason left for refusing.
  item = Parsed(Folder("a"));
  EXPECT_FALSE(SHGetPathFromIDListA(item, nullptr));
  ILFree(item);
}

// Being under the root goes by whole path components: with the root a, the answer ab is refused
// although its text starts with the root's. An answer through a link counts as under the root by
// its spelling, and link/b comes back as link/b, not as a/b. A refused answer ends the browse just
// as Cancel does.
TEST_F(FolderBrowser, AnAnswerUnderTheRootIsSelectedAndGivenBackAndAnyOtherIsCancel) {
  struct Case {
    const char* name;
    std::string root;                   // "": none
    std::optional<std::string> answer;  // nullopt: Cancel
    std::optional<std::string> chosen;  // nullopt: no item
    std::string displayName;
  };
  const std::string base = Base();
  const Case cases[] = {
      {"nested folder, no root", "", Folder("a/b"), Folder("a/b"), "b"},
      {"nested folder under a root", base, Folder("a/b"), Folder("a/b"), "b"},
      {"the root itself", Folder("a"), Folder("a"), Folder("a"), "a"},
      {"the file system root", "", "/", "/", "/"},
      {"a hidden folder", base, Folder(".hidden"), Folder(".hidden"), ".hidden"},
      {"a folder through a link", base, Folder("link/b"), Folder("link/b"), "b"},
      {"an answer to be cleaned", base, Folder("a/b/../b/"), Folder("a/b"), "b"},
      {"the root's parent", Folder("a"), base, std::nullopt, ""},
      {"a sibling that starts like the root", Folder("a"), Folder("ab"), std::nullopt, ""},
      {"a missing folder", base, Folder("missing"), std::nullopt, ""},
      {"a regular file", base, Folder("file"), std::nullopt, ""},
      {"a relative path", "", "a", std::nullopt, ""},
      {"Cancel", base, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new driver for each case keeps its list of views to this one browse, so the count of one
    // below holds in each round.
    FolderBrowserDriver driver(FolderBrowserDriver::Always(c.answer));
    // An empty string means a null pidlRoot, for which the view is expected to report "/" as its
    // root.
    LPITEMIDLIST root = c.root.empty() ? nullptr : Parsed(c.root);
    BROWSEINFOA info{};
    info.pidlRoot = root;
    info.lpszTitle = "Pick one";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    const Browsed browsed = Browse(info);
    // Cases without a root pass null here, which ILFree ignores.
    ILFree(root);
    // The browser is shown in the refused cases too: there the answer is turned down, not the
    // root.
    ASSERT_EQ(driver.views.size(), 1u);
    EXPECT_EQ(driver.views[0].root, c.root.empty() ? "/" : c.root);
    EXPECT_EQ(driver.views[0].title, "Pick one");
    EXPECT_EQ(driver.views[0].selected, "") << "nothing is selected without a callback";
    EXPECT_EQ(browsed.path, c.chosen);
    if (c.chosen) {
      EXPECT_EQ(browsed.displayName, c.displayName);
      EXPECT_EQ(browsed.image, win32::kFolderIconIndex);
    } else {
      // Without an item the caller's buffer and image number must keep the marks that Browse put
      // in them.
      EXPECT_EQ(browsed.displayName, "untouched");
      EXPECT_EQ(browsed.image, -1);
    }
  }
}

TEST_F(FolderBrowser, ShowsTheTitleAsGiven) {
  // A null title has to show as an empty one, so the last two entries expect the same view.
  const char* titles[] = {"Please choose where the files go", "", nullptr};
  for (const char* title : titles) {
    SCOPED_TRACE(title ? title : "(null)");
    FolderBrowserDriver driver(FolderBrowserDriver::Always(std::nullopt));
    BROWSEINFOA info{};
    info.lpszTitle = title;
    Browse(info);
    ASSERT_EQ(driver.views.size(), 1u);
    EXPECT_EQ(driver.views[0].title, title ? title : "");
  }
}

// What a callback saw and did, for the test that reads it back.
struct CallbackRecord {
  std::vector<UINT> messages;
  std::vector<LPARAM> data;
  // Kept beyond the callback, so that the test can send a message to the handle after the dialog
  // has closed.
  HWND browser = nullptr;
  bool answered = false;  // set by the answer hook
  // The observed values start out as ones that the test rejects, so a callback that never ran
  // cannot pass for a good one.
  bool answeredBeforeCallback = true;
  bool okBeforeSelecting = true;
  bool okAfterSelecting = false;
  int topFolders = -1;
  std::string topFolderName;
  bool parentExpanded = false;
  std::string currentName;
  std::string select;   // the folder the callback selects
  std::string outside;  // a folder outside the root it tries to select
  LRESULT selectAnswer = -1;
  LRESULT outsideAnswer = -1;
  LRESULT otherMessageAnswer = -1;
};

// The order of steps matters. The tree and the OK button are read before anything is selected,
// then the outside folder is tried, then the good one, then an unrelated message; the final state
// is read last, so it also shows that the unrelated message changed nothing.
int RecordingCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
  auto* record = reinterpret_cast<CallbackRecord*>(data);
  record->messages.push_back(message);
  record->data.push_back(lParam);
  record->browser = browser;
  // The flag is copied at the moment of the call. The answer hook sets it later, so false here
  // proves that the callback came first.
  record->answeredBeforeCallback = record->answered;
  QTreeView* tree = TreeOf(browser);
  // The root index itself is not drawn, so the rows right below it are the folders at the top of
  // the tree.
  record->topFolders = tree->model()->rowCount(tree->rootIndex());
  record->topFolderName = tree->model()->index(0, 0, tree->rootIndex()).data().toString().toStdString();
  record->okBeforeSelecting = OkOf(browser)->isEnabled();
  record->outsideAnswer =
      SendMessage(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(record->outside.c_str()));
  record->selectAnswer =
      SendMessage(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(record->select.c_str()));
  record->otherMessageAnswer =
      SendMessage(browser, BFFM_SETSELECTIONA + 1, TRUE, reinterpret_cast<LPARAM>(record->select.c_str()));
  record->okAfterSelecting = OkOf(browser)->isEnabled();
  const QModelIndex current = tree->currentIndex();
  record->currentName = current.data().toString().toStdString();
  // For a/b the current index is b and its parent is a, which must be open for b to be visible.
  record->parentExpanded = tree->isExpanded(current.parent());
  return 0;
}

TEST_F(FolderBrowser, TheCallbackIsToldOnceTheBrowserIsUpAndSelectsAFolderUnderTheRoot) {
  CallbackRecord record;
  record.select = Folder("a/b");
  // The folder that holds the scratch directory is above the root, so selecting it must be
  // answered with FALSE.
  record.outside = scratch_.Path().parent_path().string();
  // Answers with whatever the callback selected, which ties the selection message to the path that
  // comes back from the browse.
  FolderBrowserDriver driver([&](const win32::FolderBrowserView& view) -> std::optional<std::string> {
    record.answered = true;
    return view.selected;  // OK on what is selected
  });
  LPITEMIDLIST root = Parsed(Base());
  BROWSEINFOA info{};
  info.pidlRoot = root;
  info.lpfn = RecordingCallback;
  // The callback receives this pointer as its last argument; record must therefore live until the
  // browse returns.
  info.lParam = reinterpret_cast<LPARAM>(&record);
  const Browsed browsed = Browse(info);
  ILFree(root);

  // Comparing whole vectors checks the number of calls as well: exactly one message, with 0 as its
  // data.
  EXPECT_EQ(record.messages, std::vector<UINT>{BFFM_INITIALIZED});
  EXPECT_EQ(record.data, std::vector<LPARAM>{0});
  EXPECT_FALSE(record.answeredBeforeCallback);
  ASSERT_EQ(driver.views.size(), 1u);
  EXPECT_EQ(driver.views[0].selected, Folder("a/b"));
  EXPECT_EQ(browsed.path, Folder("a/b"));
  EXPECT_EQ(record.topFolders, 1) << "the root is the tree's one top folder";
  EXPECT_EQ(record.topFolderName, scratch_.Path().filename().string());
  EXPECT_FALSE(record.okBeforeSelecting);
  EXPECT_TRUE(record.okAfterSelecting);
  EXPECT_EQ(record.outsideAnswer, FALSE);
  EXPECT_EQ(record.selectAnswer, TRUE);
  EXPECT_EQ(record.otherMessageAnswer, 0);
  EXPECT_EQ(record.currentName, "b");
  EXPECT_TRUE(record.parentExpanded) << "the tree is opened down to the folder";
  // The handle now names a dialog that no longer exists, so the send must answer 0 without
  // touching the old widget.
  EXPECT_EQ(SendMessage(record.browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(record.select.c_str())), 0)
      << "the browser is gone";
}

TEST_F(FolderBrowser, ARootThatIsNotALiveFolderShowsNothing) {
  // The driver stands ready with a folder that exists, so a missing item cannot be put down to a
  // cancelling answer.
  FolderBrowserDriver driver(FolderBrowserDriver::Always(Folder("a")));
  LPITEMIDLIST freed = Parsed(Folder("a"));
  ILFree(freed);
  LPITEMIDLIST gone = Parsed(Folder("a/b"));
  // Removing the folder leaves its item live but with nothing behind it, a different case from the
  // freed item above.
  fs::remove(Folder("a/b"));
  int foreign = 0;
  for (LPCITEMIDLIST root : {static_cast<LPCITEMIDLIST>(freed), static_cast<LPCITEMIDLIST>(gone),
                             reinterpret_cast<LPCITEMIDLIST>(&foreign)}) {
    BROWSEINFOA info{};
    info.pidlRoot = root;
    EXPECT_EQ(Browse(info).path, std::nullopt);
  }
  // The item outlives its folder and still has to be freed.
  ILFree(gone);
  EXPECT_TRUE(driver.views.empty()) << "no browser was shown";
  BROWSEINFOA* none = nullptr;
  EXPECT_EQ(SHBrowseForFolderA(none), nullptr);
}

// An answer is not held to the MAX_PATH limit that parsing has: 300 characters still give an item,
// and only the lookup of its path fails.
TEST_F(FolderBrowser, AChosenFolderWhosePathDoesNotFitGivesAnItemButNoPath) {
  const std::string deep = velquin_test::MakeFolderOfLength(Base(), 300);
  FolderBrowserDriver driver(FolderBrowserDriver::Always(deep));
  BROWSEINFOA info{};
  // Called directly because Browse expects a path from each item it gets. The display-name pointer
  // stays null here.
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  ASSERT_NE(item, nullptr);
  char path[MAX_PATH] = "old";
  EXPECT_FALSE(SHGetPathFromIDListA(item, path));
  EXPECT_STREQ(path, "") << "never a path cut short";
  ILFree(item);
}

TEST_F(FolderBrowser, TheActiveWindowOwnsABrowserWithoutAnOwner) {
  QWidget window;
  window.show();
  QApplication::setActiveWindow(&window);
  if (QApplication::activeWindow() != &window) GTEST_SKIP() << "the platform has no active window";
  // Never shown, so it cannot be the active window; it can become the parent only through
  // hwndOwner.
  QWidget owned;
  QWidget* owners[2] = {nullptr, nullptr};
  int calls = 0;
  // A lambda converts to a plain callback pointer only if it captures nothing, so the place for
  // the result travels through lParam.
  BFFCALLBACK noteOwner = [](HWND browser, UINT, LPARAM, LPARAM data) {
    auto** owner = reinterpret_cast<QWidget**>(data);
    *owner = WidgetOf(browser)->parentWidget();
    return 0;
  };
  FolderBrowserDriver driver(FolderBrowserDriver::Always(std::nullopt));
  for (HWND given : {static_cast<HWND>(nullptr), reinterpret_cast<HWND>(&owned)}) {
    BROWSEINFOA info{};
    info.hwndOwner = given;
    info.lpfn = noteOwner;
    // The first round writes to owners[0] and the second to owners[1], because calls is raised
    // after its use.
    info.lParam = reinterpret_cast<LPARAM>(&owners[calls++]);
    Browse(info);
  }
  EXPECT_EQ(owners[0], &window);
  EXPECT_EQ(owners[1], &owned);
}

TEST_F(FolderBrowser, HeadlessWithoutAHookIsCancelledAtOnce) {
  // Checked before the hook is taken away: on a display with a user, a browser without a hook
  // would stay open and wait.
  ASSERT_TRUE(win32::IsHeadless());
  // The earlier hook is kept and put back at the end, since it is shared by the whole process and
  // later tests need it.
  const win32::FolderBrowserAnswerHook previous = win32::SetFolderBrowserAnswerHook({});
  int calls = 0;
  BROWSEINFOA info{};
  info.lpfn = [](HWND, UINT, LPARAM, LPARAM data) {
    ++*reinterpret_cast<int*>(data);
    return 0;
  };
  info.lParam = reinterpret_cast<LPARAM>(&calls);
  EXPECT_EQ(Browse(info).path, std::nullopt);
  EXPECT_EQ(calls, 0) << "never shown, so never up";
  win32::SetFolderBrowserAnswerHook(previous);
}
