// The user guide as the build sets it (velquinhelp.pdf beside the plug-in)
// and its writer, velquin-make-help, read back by independent readers
// (pdfinfo, pdftotext).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// The guide is looked for beside the plug-in binary, the same folder the Help command uses at run
// time.
const std::string kGuide = std::filesystem::path(VELQUIN_PLUGIN_PATH).parent_path() / "velquinhelp.pdf";
const std::string kMakeHelp = VELQUIN_BIN_DIR "/velquin-make-help";

// The text of a PDF file, blanks and line ends run together into one blank.
std::string TextOf(const std::string& pdf) {
  std::string text;
  // The final "-" sends the text to standard output, where RunProgram collects it. EXPECT is used
  // because ASSERT cannot return from a function with a result; after a failed run the caller
  // still gets whatever text arrived.
  EXPECT_EQ(velquin_test::RunProgram({"pdftotext", "-q", pdf, "-"}, &text), 0) << pdf;
  std::string joined;
  for (const char c : text) {
    // The form feed is the page end pdftotext writes, so a phrase split over two lines or pages
    // still matches: "a \n\fb" becomes "a b". Blanks at the start are dropped, while one may
    // remain at the end.
    const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\r';
    if (!blank)
      joined += c;
    else if (!joined.empty() && joined.back() != ' ')
      joined += ' ';
  }
  return joined;
}

int PageCount(const std::string& pdf) {
  std::string info;
  EXPECT_EQ(velquin_test::RunProgram({"pdfinfo", pdf}, &info), 0) << info;
  // The 6 below is the length of "Pages:"; stoi skips the padding after it and stops at the line
  // end. Without that label the count is 0, which fails the callers' lower bounds.
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// The right edge of the rightmost word of a PDF file, in points, as
// pdftotext measures the words.
double RightmostWordEdge(const std::string& pdf) {
  std::string boxes;
  EXPECT_EQ(velquin_test::RunProgram({"pdftotext", "-q", "-bbox", pdf, "-"}, &boxes), 0);
  double right = 0;
  // Each hit is moved on by 6, the length of the searched text, and stod stops at the closing
  // quote. A file without words gives 0, which the lower bound in the margin test rejects.
  for (size_t at = boxes.find("xMax=\""); at != std::string::npos; at = boxes.find("xMax=\"", at + 1))
    right = std::max(right, std::stod(boxes.substr(at + 6)));
  return right;
}

TEST(HelpDocument, TheBuiltGuideCoversWhatUsersDo) {
  ASSERT_TRUE(std::filesystem::exists(kGuide));
  EXPECT_GE(PageCount(kGuide), 2);
  // A4 with margins of an inch: no line runs into the right margin.
  const double right = RightmostWordEdge(kGuide);
  // The text area ends at 595 - 72 = 523 points. Some word must end beyond 483, which shows that
  // lines really fill the width, and none may pass 523.5, the half point allowing for measuring
  // differences.
  EXPECT_GT(right, 595 - 72 - 40);
  EXPECT_LE(right, 595 - 72 + 0.5);
  const std::string text = TextOf(kGuide);
  // The phrases are sought in the joined text, so where the writer breaks its lines does not
  // matter.
  for (const char* phrase : {
           "Okrid Velquin 4.0 User Guide",
           "Export Image...(Okrid Velquin 4.0)",
           "Image...(Okrid Velquin 4.0)",
           "Okrid Velquin 4.0 Help",
           "TIFF Group 4",
           "Set As Default",
           "pdfPath,outputBase,dpi,compression,black,colorOutput,colorBits,multiPage,",
           "VEZADUVAVOZI",
           "velquin-dde --probe",
           "Okrid-Velquin2/Velquin.reg",
           "Error, PDF File",
           "User canceled the operation.",
       })
    EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
}

class MakeHelp : public testing::Test {
 protected:
  // Runs the writer on one guide text; its status, what it printed in
  // *output.
  int Run(const std::string& guide, std::string* output) {
    // Each run overwrites the same source file, so a test can call this repeatedly with different
    // guides.
    velquin_test::WriteFile(source_, guide);
    return velquin_test::RunProgram({kMakeHelp, pdf_, source_}, output);
  }

  // dir_ must stay declared before the two paths, since their initialisers call it and members are
  // initialised in declaration order.
  velquin_test::ScratchDir dir_;
  std::string source_ = dir_.File("guide.txt");
  std::string pdf_ = dir_.File("guide.pdf");
};

TEST_F(MakeHelp, SetsEveryKindOfBlockAndBreaksLongTextOverPages) {
  std::string words;
  // The 900 words come to 7092 characters with their blanks, enough to force the page breaks that
  // the count of at least three checks.
  for (int i = 1; i <= 900; ++i) words += "word" + std::to_string(i) + " ";
  // Brackets and backslashes have a special meaning inside PDF strings, so reading them back
  // unchanged shows that the writer escapes them. Two leading blanks continue the list item, while
  // four start a code line.
  const std::string guide =
      "# A Title\n"
      "\n"
      "## A Heading\n"
      "A paragraph that runs\n"
      "over two lines, with (brackets) and a back\\slash.\n"
      "\n"
      "- an item that\n"
      "  goes on\n"
      "    a code line,kept,as,typed,\n"
      "\n" +
      words + "\n";
  std::string output;
  ASSERT_EQ(Run(guide, &output), 0) << output;
  EXPECT_GE(PageCount(pdf_), 3);
  const std::string text = TextOf(pdf_);
  const std::vector<std::string> inOrder = {"A Title",
                                            "A Heading",
                                            "A paragraph that runs over two lines, with (brackets) and a back\\slash.",
                                            "an item that goes on",
                                            "a code line,kept,as,typed,",
                                            "word1 word2",
                                            "word899 word900"};
  // Each search begins where the previous piece ended, so the blocks must appear in this order and
  // cannot overlap. A miss has to end the test, because adding to npos would wrap round to a
  // meaningless offset.
  size_t from = 0;
  for (const std::string& piece : inOrder) {
    const size_t at = text.find(piece, from);
    ASSERT_NE(at, std::string::npos) << piece << " after offset " << from << " in: " << text.substr(0, 400);
    from = at + piece.size();
  }
}

TEST_F(MakeHelp, RefusesWhatItCannotSetAndWritesNothing) {
  struct Case {
    const char* name;
    std::string guide;
    const char* message;
  };
  const Case cases[] = {
      {"a byte beyond ASCII", "# Title\n\ncaf\xC3\xA9\n", "guide.txt:3: only printable ASCII is allowed"},
      {"a tab", "# Title\n\tindented\n", "guide.txt:2: only printable ASCII is allowed"},
      {"a title after text", "Text first.\n# Title\n", "guide.txt:2: the title must come first"},
      {"no title", "Only text.\n", "the guide has no title"},
      {"an empty guide", "", "the guide has no title"},
      {"a code line wider than the page", "# Title\n    " + std::string(90, 'x') + "\n",
       "a code line wider than the page"},
      {"a word wider than the line", "# Title\n" + std::string(120, 'w') + "\n", "a word wider than the line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    EXPECT_EQ(Run(c.guide, &output), 1);
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    // The cases share one output path and nothing is removed between them, so a file left by one
    // refusal would fail the later ones too. The ".part" name is checked so that a half-written
    // output does not go unnoticed.
    EXPECT_FALSE(std::filesystem::exists(pdf_));
    EXPECT_FALSE(std::filesystem::exists(pdf_ + ".part"));
  }
}

}  // namespace
