// Reading an automation command's eight comma-ended fields, the limits of
// the fields, and the names of the error files a command's run writes.
#include "plugin/export/dde_command.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One row of the parse table. The whole text goes to the parser, and the outcome is compared with
// expected member by member; what serves only to label a failure.
struct ParseCase {
  const char* what;
  std::string text;
  DdeExportCommand expected;
};

// Builds the expected value with arguments in the order in which the fields stand in a command
// text. The braces fill the members by position, so this order must stay in step with
// DdeExportCommand: two swapped int members would still compile and make rows fail, or pass, for
// the wrong reason.
DdeExportCommand Command(std::string pdfPath, std::string outputBase, int dpi, std::string compression, int black,
                         int colorOutput, int colorBits, int multiPage) {
  return {std::move(pdfPath), std::move(outputBase), dpi, std::move(compression), black, colorOutput, colorBits,
          multiPage};
}

// The result when no field carries a value. It must stay above kParseCases, whose rows copy it
// during initialization, which runs in order of definition within one source file.
const DdeExportCommand kEmpty = Command("", "", 0, "", 0, 0, 0, 0);

// A field counts only once a comma ends it: "/in/a.pdf,/out/a,150,JPEG" has three commas, so dpi
// is 150 but compression stays empty. Text fields are kept byte for byte, blanks included. Numbers
// skip leading white space, take one optional sign and then digits up to the first other
// character, so "24.9" gives 24 while "- 5" and "+-1" give 0. Values outside the int range are
// clamped: 99999999999 becomes INT_MAX.
const ParseCase kParseCases[] = {
    {"the documented example", "/in/report.pdf,/out/report,200,JPEG,0,1,24,0,",
     Command("/in/report.pdf", "/out/report", 200, "JPEG", 0, 1, 24, 0)},
    {"multi-page TIFF", "/in/a.pdf,/out/a,300,TIFF Group 4,0,0,24,1,",
     Command("/in/a.pdf", "/out/a", 300, "TIFF Group 4", 0, 0, 24, 1)},
    {"no last comma: the eighth field is empty", "/in/a.pdf,/out/a,300,TIFF Group 4,0,0,24,1",
     Command("/in/a.pdf", "/out/a", 300, "TIFF Group 4", 0, 0, 24, 0)},
    {"no comma at all: every field empty", "/in/a.pdf", kEmpty},
    {"empty text", "", kEmpty},
    {"three commas", "/in/a.pdf,/out/a,150,JPEG", Command("/in/a.pdf", "/out/a", 150, "", 0, 0, 0, 0)},
    {"only commas", ",,,,,,,,", kEmpty},
    {"text after the eighth comma is ignored", "/in/a.pdf,/out/a,300,BMP,1,1,8,1,9,/other,JPEG,",
     Command("/in/a.pdf", "/out/a", 300, "BMP", 1, 1, 8, 1)},
    {"blanks and quotes of text fields are kept", " /in/a b.pdf , \"/out/a\" ,300, TIFF LZW ,0,1,24,0,",
     Command(" /in/a b.pdf ", " \"/out/a\" ", 300, " TIFF LZW ", 0, 1, 24, 0)},
    {"compression keeps its case", "/a.pdf,/b,0,bmp,0,1,24,0,", Command("/a.pdf", "/b", 0, "bmp", 0, 1, 24, 0)},
    {"leading white space of numbers is skipped", "p, o, 300,c,\t1,\n\v\f\r1, 24,  1,",
     Command("p", " o", 300, "c", 1, 1, 24, 1)},
    {"signs", "p,o,+300,c,-1,+0,-24,+1,", Command("p", "o", 300, "c", -1, 0, -24, 1)},
    {"digits up to the first other character", "p,o,300dpi,c,1x,2 3,24.9,1e5,",
     Command("p", "o", 300, "c", 1, 2, 24, 1)},
    {"non-numeric texts read 0", "p,o,dpi,c,-,+-1, 7,0x10,", Command("p", "o", 0, "c", 0, 0, 7, 0)},
    {"blanks after the sign end the number", "p,o,- 5,c,+ 1,,,,", Command("p", "o", 0, "c", 0, 0, 0, 0)},
    {"leading zeros", "p,o,00300,c,0001,,,01,", Command("p", "o", 300, "c", 1, 0, 0, 1)},
    {"the int range", "p,o,2147483647,c,-2147483648,,,,", Command("p", "o", INT_MAX, "c", INT_MIN, 0, 0, 0)},
    {"beyond the int range is held to it", "p,o,99999999999,c,-99999999999,2147483648,-2147483649,,",
     Command("p", "o", INT_MAX, "c", INT_MIN, INT_MAX, INT_MIN, 0)},
    {"a multiPage other than 0 and 1 is read as sent", "p,o,0,c,0,0,0,2,", Command("p", "o", 0, "c", 0, 0, 0, 2)},
    {"bytes beyond ASCII stay as sent", "/in/\xC3\xA9t\xC3\xA9.pdf,/out/\xC3\xA9,0,JPEG,,,,,",
     Command("/in/\xC3\xA9t\xC3\xA9.pdf", "/out/\xC3\xA9", 0, "JPEG", 0, 0, 0, 0)},
};

TEST(DdeExportCommand, FieldsAreReadAsTheServiceReadsThem) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.what);
    const DdeExportCommand got = ParseDdeExportCommand(c.text);
    // Members are compared one at a time with EXPECT, so a failing row reports each member that
    // differs and the loop still goes on to the next row.
    EXPECT_EQ(got.pdfPath, c.expected.pdfPath);
    EXPECT_EQ(got.outputBase, c.expected.outputBase);
    EXPECT_EQ(got.dpi, c.expected.dpi);
    EXPECT_EQ(got.compression, c.expected.compression);
    EXPECT_EQ(got.black, c.expected.black);
    EXPECT_EQ(got.colorOutput, c.expected.colorOutput);
    EXPECT_EQ(got.colorBits, c.expected.colorBits);
    EXPECT_EQ(got.multiPage, c.expected.multiPage);
  }
}

// Where the C library's atoi is defined (the value fits an int), the
// numeric fields agree with it.
TEST(DdeExportCommand, NumbersAgreeWithTheCLibrary) {
  // Two conditions hold for these texts: none has a value beyond the int range, where atoi is
  // undefined, and none contains a comma, which would shift the fields after it once the text is
  // put into a command.
  const char* texts[] = {"",    "0",    "300", " 300", "\t-5", "+7",  "12abc", "abc",        "-",
                         "+-3", "0x10", "3 4", "  ",   "0042", "- 5", "\r\n9", "2147483647", "-2147483648"};
  for (const char* text : texts) {
    // The same text fills fields 3, 5, 6, 7 and 8, with BMP fixed as the fourth. The closing comma
    // matters: without it the eighth field would be unended and multiPage would read 0 whatever
    // the text.
    const DdeExportCommand command = ParseDdeExportCommand("/a.pdf,/b," + std::string(text) + ",BMP," + text + "," +
                                                           text + "," + text + "," + text + ",");
    for (int field : {command.dpi, command.black, command.colorOutput, command.colorBits, command.multiPage})
      EXPECT_EQ(field, std::atoi(text)) << '"' << text << '"';
  }
}

// One row of the limit table. A fault of nullopt means that the command is within its limits;
// otherwise the full message is expected, word for word.
struct LimitCase {
  const char* what;
  std::string text;
  std::optional<std::string> fault;
};

// The parentheses are needed: with braces the initializer-list constructor would be chosen, and
// the size_t would not narrow to a char.
std::string Chars(size_t n, char c = 'a') { return std::string(n, c); }

// Lengths include the leading slash, so "/" + Chars(254) is 255 characters and just fits. The
// outputBase limit of 251 leaves room for the four characters of ".err" within 255. Raw characters
// are counted, so eleven blanks and a 1 make 12, one too many for a number. A field without its
// comma is not measured, and when two fields are too long the earlier one is reported.
const LimitCase kLimitCases[] = {
    {"an ordinary command", "/in/a.pdf,/out/a,300,TIFF Group 4,0,0,24,1,", std::nullopt},
    {"pdfPath at its limit", "/" + Chars(254) + ",/out/a,300,BMP,0,1,24,0,", std::nullopt},
    {"pdfPath beyond it", "/" + Chars(255) + ",/out/a,300,BMP,0,1,24,0,",
     "the field pdfPath holds 256 characters, more than 255"},
    {"outputBase whose error file just fits", "/in/a.pdf,/" + Chars(250) + ",300,BMP,0,1,24,0,", std::nullopt},
    {"outputBase too long for its names", "/in/a.pdf,/" + Chars(251) + ",300,BMP,0,1,24,0,",
     "the field outputBase holds 252 characters, more than 251, too long for the names made from it"},
    {"compression at its limit", "/in/a.pdf,/out/a,300," + Chars(99) + ",0,1,24,0,", std::nullopt},
    {"compression beyond it", "/in/a.pdf,/out/a,300," + Chars(100) + ",0,1,24,0,",
     "the field compression holds 100 characters, more than 99"},
    {"numbers of eleven characters", "/in/a.pdf,/out/a,-2147483648,BMP,      300,0,24,00000000001,", std::nullopt},
    {"dpi of twelve", "/in/a.pdf,/out/a,000000000300,BMP,0,1,24,0,", "the field dpi holds 12 characters, more than 11"},
    {"blanks count", "/in/a.pdf,/out/a,300,BMP,0,1,24,           1,",
     "the field multiPage holds 12 characters, more than 11"},
    {"a number without its comma is no field", "/in/a.pdf,/out/a,300,BMP,0,1,24,000000000001", std::nullopt},
    {"text after the eighth comma has no limit", "/in/a.pdf,/out/a,300,BMP,0,1,24,0," + Chars(5000), std::nullopt},
    {"the first field beyond its limit is named",
     "/in/a.pdf,/out/a,300,BMP,0,1," + Chars(12, '2') + "," + Chars(12, '1') + ",",
     "the field colorBits holds 12 characters, more than 11"},
};

// The check works on the raw text because parsing loses the length: "000000000300" and "300" both
// give a dpi of 300, but only the first is over the limit.
TEST(DdeExportCommand, FieldsBeyondTheirLimitsAreNamed) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DdeFieldOverLimit(c.text), c.fault);
  }
}

// One row of the name table, which serves both naming functions, since the row itself carries the
// function to call.
struct NameCase {
  const char* what;
  // A plain function pointer, so an entry must match this signature exactly; the std::string
  // argument converts to a string_view that is valid for the call.
  std::optional<std::string> (*name)(std::string_view);
  std::string argument;
  std::optional<std::string> expected;  // nullopt: cannot be named within the limit
};

// For a PDF path, the last lower-case ".pdf" after the final slash is cut together with all that
// follows it, and ".err" is added: "/in/report.pdfx" gives "/in/report.err". With no such match
// the name is just ".err", without a folder. For a run, ".err" is appended and nothing is cut. The
// limit of 255 applies to the finished name, not the argument, which is why a path with 400
// characters after ".pdf" still gets one.
const NameCase kNameCases[] = {
    {"PDF: the documented example", DdeErrorFileName, "/in/report.pdf", "/in/report.err"},
    {"PDF: capitals do not count", DdeErrorFileName, "/in/report.PDF", ".err"},
    {"PDF: mixed case does not count", DdeErrorFileName, "/in/report.Pdf", ".err"},
    {"PDF: no extension", DdeErrorFileName, "/in/report", ".err"},
    {"PDF: empty path", DdeErrorFileName, "", ".err"},
    {"PDF: the last .pdf of the name counts", DdeErrorFileName, "/in/a.pdf.pdf", "/in/a.pdf.err"},
    {"PDF: a folder named .pdf is not cut", DdeErrorFileName, "/in.pdf/report.pdf", "/in.pdf/report.err"},
    {"PDF: a folder whose name holds .pdf", DdeErrorFileName, "/d/keep.pdfs/missing.pdf", "/d/keep.pdfs/missing.err"},
    {"PDF: .pdf only in a folder's name", DdeErrorFileName, "/d/keep.pdfs/missing", ".err"},
    {"PDF: a name without a folder", DdeErrorFileName, "report.pdf", "report.err"},
    {"PDF: .pdf inside the name", DdeErrorFileName, "/in/report.pdfx", "/in/report.err"},
    {"PDF: other points are kept", DdeErrorFileName, "/in/v1.2/report.pdf", "/in/v1.2/report.err"},
    {"PDF: longest name", DdeErrorFileName, "/" + Chars(250) + ".pdf", "/" + Chars(250) + ".err"},
    {"PDF: beyond the limit", DdeErrorFileName, "/" + Chars(251) + ".pdf", std::nullopt},
    {"PDF: a long path with .pdf early", DdeErrorFileName, "/in/a.pdf" + Chars(400), "/in/a.err"},
    {"run: the documented example", DdeRunErrorFileName, "/out/report", "/out/report.err"},
    {"run: points are kept", DdeRunErrorFileName, "/out/v1.2/report.x", "/out/v1.2/report.x.err"},
    {"run: empty base", DdeRunErrorFileName, "", ".err"},
    {"run: longest name", DdeRunErrorFileName, "/" + Chars(250), "/" + Chars(250) + ".err"},
    {"run: beyond the limit", DdeRunErrorFileName, "/" + Chars(251), std::nullopt},
};

// This check follows parsing and sees values, not text: "-0" and "x-5" both read as 0 and pass.
// Only dpi is held to it, as the row with -1, -1, -24 and -1 in the other numeric fields shows.
TEST(DdeExportCommand, ANegativeDpiIsNamedAndOtherValuesAreTaken) {
  const struct {
    const char* text;
    std::optional<std::string> fault;
  } cases[] = {
      {"/a.pdf,/b,-1,JPEG,0,1,24,0,", "the field dpi holds -1, and no resolution is below 0"},
      {"/a.pdf,/b,-72,JPEG,0,1,24,0,", "the field dpi holds -72, and no resolution is below 0"},
      {"/a.pdf,/b,-5000,JPEG,0,1,24,0,", "the field dpi holds -5000, and no resolution is below 0"},
      {"/a.pdf,/b,-2147483648,JPEG,0,1,24,0,", "the field dpi holds -2147483648, and no resolution is below 0"},
      {"/a.pdf,/b,0,JPEG,0,1,24,0,", std::nullopt},
      {"/a.pdf,/b,-0,JPEG,0,1,24,0,", std::nullopt},
      {"/a.pdf,/b,72,JPEG,-1,-1,-24,-1,", std::nullopt},
      {"/a.pdf,/b,x-5,JPEG,0,1,24,0,", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DdeFieldOutOfRange(ParseDdeExportCommand(c.text)), c.fault);
  }
}

TEST(DdeErrorFiles, NamesFromTheFields) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.name(c.argument), c.expected);
  }
}

// The steps alter one command in turn, so their order matters: the last one relies on outputBase
// still being too long from the step before.
TEST(DdeErrorFiles, ARefusalGoesToTheRunsFileWhenItCanBeNamed) {
  DdeExportCommand command = Command("/in/a.pdf", "/out/a", 0, "BMP", 0, 1, 24, 0);
  EXPECT_EQ(DdeRefusalFileName(command), "/out/a.err");
  // 301 characters and ".err" make 305, over 255, so the run's file has no name and the choice
  // falls back to the one made from pdfPath.
  command.outputBase = "/" + Chars(300);
  EXPECT_EQ(DdeRefusalFileName(command), "/in/a.err");
  // Swapping ".pdf" for ".err" keeps the length at 305, so the fallback fails as well and no name
  // is left to return.
  command.pdfPath = "/" + Chars(300) + ".pdf";
  EXPECT_EQ(DdeRefusalFileName(command), std::nullopt);
}

}  // namespace
