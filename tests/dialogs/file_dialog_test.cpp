// The framework's common file dialogs as their owners see them: what an
// answer becomes (the default extension, Cancel for what a user cannot
// give back), the selection buffer of a multiple selection, and Cancel when
// nobody can answer.
#include "platform/framework/file_dialog.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/dialog_automation.h"
#include "tests/support/scoped_answers.h"

namespace {

using Paths = std::vector<std::string>;

// Answers the one dialog of a test with the same answer.
class Answering : public velquin_test::FileDialogAnswerer {
 public:
  explicit Answering(framework::FileDialogAnswer answer)
      : FileDialogAnswerer([answer](const CFileDialog&) { return answer; }) {}
};

struct Case {
  const char* what;
  DWORD flags;
  DWORD bufferChars;  // 0: the dialog's default
  framework::FileDialogAnswer answer;
  INT_PTR result;
  Paths paths;
};

TEST(FileDialog, AnAnswerIsTakenAsTheDialogWouldTakeAUsersChoice) {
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
TEST(FileDialog, AMultipleSelectionFitsTheBufferItsOwnerGives) {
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

TEST(FileDialog, WithNobodyToAnswerHeadlessTheDialogIsCancelled) {
  CFileDialog dialog(TRUE, "pdf", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(dialog.GetPathNames().empty());
}

}  // namespace
