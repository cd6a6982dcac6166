// The manual pages of the command-line tools: they render without a
// warning, their NAME line parses, and they tell the same options and exit
// codes as the programs' own --help.
#include <QProcess>
#include <QStandardPaths>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/event_loop.h"

namespace {

using namespace std::chrono_literals;

struct Output {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The fixed width and locale keep the rendered text the same whatever the caller's terminal and
// language, since the checks below search for English headings and exact indentation.
Output RunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("MANWIDTH", "80");
  environment.insert("LC_ALL", "C.UTF-8");
  process.setProcessEnvironment(environment);
  const velquin_test::ProgramResult result = velquin_test::RunWhilePumping(process, program, arguments, 60s);
  return {result.exitCode, result.out, result.err};
}

// The numbers listed under "Exit status" of a --help text, and its long
// options.
std::set<std::string> ExitCodesOf(const std::string& help) {
  std::set<std::string> codes;
  // Cutting at the heading keeps numbers earlier in the help out of the result. Without the
  // heading, find gives npos and substr throws std::out_of_range.
  const std::string tail = help.substr(help.find("Exit status"));
  // Exactly two spaces before the number: a continuation line indented further does not match,
  // even if it begins with a digit.
  const std::regex line("\n  ([0-9]+) ");
  for (auto it = std::sregex_iterator(tail.begin(), tail.end(), line); it != std::sregex_iterator(); ++it)
    codes.insert((*it)[1]);
  return codes;
}

std::set<std::string> LongOptionsOf(const std::string& text) {
  std::set<std::string> options;
  // The match ends at the first character that is neither a lower-case letter nor a hyphen, so an
  // option written as --name=VALUE is taken as --name.
  const std::regex option("--[a-z][a-z-]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    options.insert(it->str());
  return options;
}

class ManPage : public testing::TestWithParam<const char*> {};

TEST_P(ManPage, RendersWithoutWarningsAndTellsWhatTheProgramTells) {
  const QString man = QStandardPaths::findExecutable("man");
  if (man.isEmpty()) GTEST_SKIP() << "man is not installed (Debian package man-db)";
  const std::string tool = GetParam();
  const QString page = QString::fromStdString(std::string(VELQUIN_MAN_DIR "/") + tool + ".1");

  // With -l man reads this very file instead of searching the installed pages; --warnings sends
  // groff's complaints to the error output, which must therefore stay empty.
  const Output checked = RunProgram(man, {"--warnings", "-l", page});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  const std::string rendered = checked.out;
  EXPECT_NE(rendered.find("NAME"), std::string::npos);
  EXPECT_NE(rendered.find("EXIT STATUS"), std::string::npos);

  // lexgrog is optional: without it just the NAME line check is left out, and the rest of the test
  // still runs.
  const QString lexgrog = QStandardPaths::findExecutable("lexgrog");
  if (!lexgrog.isEmpty()) {
    const Output name = RunProgram(lexgrog, {page});
    EXPECT_EQ(name.exitCode, 0) << name.out << name.err;
    EXPECT_NE(name.out.find(": \"" + tool + " - "), std::string::npos) << name.out;
  }

  const Output help = RunProgram(QString::fromStdString(VELQUIN_BIN_DIR "/" + tool), {"--help"});
  ASSERT_EQ(help.exitCode, 0);
  const std::string status = rendered.substr(rendered.find("EXIT STATUS"));
  const std::set<std::string> codes = ExitCodesOf(help.out);
  ASSERT_GE(codes.size(), 4u) << help.out;  // the help text was read
  // Seven spaces are the indentation man gives body text. The white space required after the code
  // keeps 1 from being found in a line that starts with 12.
  for (const std::string& code : codes)
    EXPECT_TRUE(std::regex_search(status, std::regex("\n       " + code + "\\s"))) << "exit status " << code;
  // The comparison goes one way: an option of the help missing from the page fails, while one
  // named only in the page goes unreported.
  const std::set<std::string> documented = LongOptionsOf(rendered);
  for (const std::string& option : LongOptionsOf(help.out))
    EXPECT_TRUE(documented.count(option)) << option << " is not in the manual page";
}

INSTANTIATE_TEST_SUITE_P(Tools, ManPage, testing::Values("velquin-dde", "velquin-export"));

}  // namespace
