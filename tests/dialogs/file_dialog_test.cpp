// The framework's common file dialogs as their owners see them: what an
// answer becomes (the default extension, Cancel for what a user cannot
// give back), the selection buffer of a multiple selection, Cancel when
// nobody can answer, and the folder a dialog starts in: the one last
// chosen in the program, kept in its settings under XDG_CONFIG_HOME.
#include "platform/framework/file_dialog.h"

#include <QFile>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/dialog_automation.h"
#include "platform/win32/application_settings.h"
#include "tests/support/scoped_answers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace {

using Paths = std::vector<std::string>;

// Answers the one dialog of a test with the same answer.
class Answering : public velquin_test::FileDialogAnswerer {
 public:
  explicit Answering(framework::FileDialogAnswer answer)
      : FileDialogAnswerer([answer](const CFileDialog&) { return answer; }) {}
};

// Every dialog test keeps the program's settings in a folder of its own.
class FileDialog : public testing::Test {
 protected:
  velquin_test::ScratchDir config_;
  velquin_test::ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.Path().string()};
};

struct Case {
  const char* what;
  DWORD flags;
  DWORD bufferChars;  // 0: the dialog's default
  framework::FileDialogAnswer answer;
  INT_PTR result;
  Paths paths;
};

TEST_F(FileDialog, AnAnswerIsTakenAsTheDialogWouldTakeAUsersChoice) {
  constexpr DWORD kSingle = OFN_HIDEREADONLY;
  constexpr DWORD kMulti = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT;
  // "/in/" and the names: 4 + 1 terminator, "a.pdf" and "bb.pdf" 6 and 7,
  // and the closing terminator: 18 characters for the two files.
  const Case cases[] = {
      {"cancel", kSingle, 0, std::nullopt, IDCANCEL, {}},
      {"no file", kSingle, 0, Paths{}, IDCANCEL, {}},
      {"an empty name", kSingle, 0, Paths{""}, IDCANCEL, {}},
      {"one file", kSingle, 0, Paths{"/in/a.pdf"}, IDOK, {"/in/a.pdf"}},
      {"a name without extension", kSingle, 0, Paths{"/in/a"}, IDOK, {"/in/a.pdf"}},
      {"a point in the folder only", kSingle, 0, Paths{"/in.d/a"}, IDOK, {"/in.d/a.pdf"}},
      {"two files where one is asked", kSingle, 0, Paths{"/in/a.pdf", "/in/bb.pdf"}, IDCANCEL, {}},
      {"two files", kMulti, 0, Paths{"/in/a.pdf", "/in/bb.pdf"}, IDOK, {"/in/a.pdf", "/in/bb.pdf"}},
      {"in the order given", kMulti, 0, Paths{"/in/bb.pdf", "/in/a.pdf"}, IDOK, {"/in/bb.pdf", "/in/a.pdf"}},
      {"two files that just fit", kMulti, 18, Paths{"/in/a.pdf", "/in/bb.pdf"}, IDOK, {"/in/a.pdf", "/in/bb.pdf"}},
      {"two files one over", kMulti, 17, Paths{"/in/a.pdf", "/in/bb.pdf"}, IDCANCEL, {}},
      // One file: its path (9) and two terminators.
      {"one file that just fits", kMulti, 11, Paths{"/in/a.pdf"}, IDOK, {"/in/a.pdf"}},
      {"one file one over", kMulti, 10, Paths{"/in/a.pdf"}, IDCANCEL, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answering answering(c.answer);
    CFileDialog dialog(TRUE, "pdf", nullptr, c.flags, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||");
    if (c.bufferChars) dialog.SetFileBufferChars(c.bufferChars);
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.GetPathNames(), c.paths);
    EXPECT_EQ(dialog.GetPathName(), c.paths.empty() ? std::string() : c.paths.front());
  }
}

// A multiple selection of many files is limited by the buffer its owner
// gives, not by one path's length.
TEST_F(FileDialog, AMultipleSelectionFitsTheBufferItsOwnerGives) {
  Paths many;
  for (int i = 0; i < 40; ++i) many.push_back("/documents/report-" + std::to_string(100 + i) + ".pdf");
  {
    Answering answering(many);
    CFileDialog dialog(TRUE, "pdf", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "more than the default buffer";
  }
  Answering answering(many);
  CFileDialog dialog(TRUE, "pdf", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
  dialog.SetFileBufferChars(5000);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetPathNames(), many);
}

TEST_F(FileDialog, WithNobodyToAnswerHeadlessTheDialogIsCancelled) {
  CFileDialog dialog(TRUE, "pdf", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(dialog.GetPathNames().empty());
}

// What a dialog showed its user when it opened.
struct Opened {
  std::string folder;
  std::string fileName;
};

class FileDialogFolder : public FileDialog {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(exports_);
    std::filesystem::create_directories(elsewhere_);
  }

  // Runs a Save As dialog of an export (or an Open dialog of a batch),
  // answered with a file, or Cancel for an empty one; what it showed.
  Opened Run(bool open, const std::string& answer) {
    Opened opened;
    velquin_test::FileDialogAnswerer answering([&](const CFileDialog& dialog) -> framework::FileDialogAnswer {
      opened = {dialog.InitialFolder(), dialog.InitialFileName()};
      if (answer.empty()) return std::nullopt;
      return Paths{answer};
    });
    CFileDialog dialog(
        open ? TRUE : FALSE, open ? "pdf" : "tif", nullptr,
        open ? OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT : OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
        open ? "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||" : "TIFF Files (*.tif)|*.tif|All Files (*.*)|*.*||");
    if (open) dialog.SetFileBufferChars(5000);
    EXPECT_EQ(dialog.DoModal(), answer.empty() ? IDCANCEL : IDOK);
    return opened;
  }

  velquin_test::ScratchDir work_;
  std::string exports_ = work_.File("exports");
  std::string elsewhere_ = work_.File("elsewhere");
};

TEST_F(FileDialogFolder, ThreeExportsIntoAnotherFolderMakeTheNextDialogsStartThere) {
  // Before any choice the dialog starts in the current folder.
  EXPECT_EQ(Run(false, elsewhere_ + "/first.tif").folder, "");
  for (int i = 0; i < 3; ++i) {
    const Opened opened = Run(false, exports_ + "/scan" + std::to_string(i) + ".tif");
    EXPECT_EQ(opened.folder, i == 0 ? elsewhere_ : exports_) << "export " << i;
    EXPECT_EQ(opened.fileName, "") << "export " << i;
  }
  const Opened save = Run(false, "");
  EXPECT_EQ(save.folder, exports_);
  EXPECT_EQ(save.fileName, "");
  // The Open dialog of a batch starts there as well.
  EXPECT_EQ(Run(true, "").folder, exports_);
}

TEST_F(FileDialogFolder, CancelKeepsTheFolderAndABatchChoiceMovesIt) {
  Run(false, exports_ + "/scan.tif");
  Run(false, "");
  EXPECT_EQ(Run(false, "").folder, exports_);
  Run(true, elsewhere_ + "/report.pdf");
  EXPECT_EQ(Run(false, "").folder, elsewhere_);
}

// A folder removed since it was kept is no place to start: the dialog
// starts in the current folder.
TEST_F(FileDialogFolder, AFolderGoneSinceStartsInTheCurrentFolder) {
  Run(false, exports_ + "/scan.tif");
  std::filesystem::remove_all(exports_);
  EXPECT_EQ(Run(false, "").folder, "");
}

// The folder is in the program's own settings file, so the next run
// starts there too.
TEST_F(FileDialogFolder, TheFolderIsKeptInTheProgramsSettings) {
  Run(false, exports_ + "/scan.tif");
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").filename();
  const std::filesystem::path kept = config_.Path() / program / (program.string() + ".ini");
  EXPECT_EQ(win32::ApplicationSettingsFile().toStdString(), kept.string());
  QFile file(QString::fromStdString(kept.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kept;
  EXPECT_NE(file.readAll().toStdString().find(exports_), std::string::npos);
}

}  // namespace
