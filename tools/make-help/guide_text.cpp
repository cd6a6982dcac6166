/*
 * Reads the guide in one pass, choosing each line's block by its prefix. Blocks are appended to
 * the caller's vector, so files read in turn build one guide, but a paragraph or item never
 * continues from one call into the next.
 */
#include "guide_text.h"

#include <sstream>

namespace make_help {

namespace {

constexpr char kCodeIndent[] = "    ";
constexpr char kItemIndent[] = "  ";

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

bool Printable(const std::string& line) {
  // A byte above 0x7F fails either way: it is negative where char is signed and above 0x7E where
  // it is not. Tabs fail too.
  for (const char c : line)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

bool ReadGuide(const std::string& text, const std::string& name, std::vector<Block>* blocks, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // The paragraph or item that the next plain line continues, if any (an
  // index: the vector moves its blocks as it grows).
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t open = kNone;
  const auto fail = [&](const char* why) {
    *error = name + ":" + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // Removed before the check below, which would refuse the carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Printable(line)) return fail("only printable ASCII is allowed");
    // Tested before the code indent, so that a line of blanks alone ends a block instead of making
    // an empty code line.
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    if (blank) {
      open = kNone;
    } else if (StartsWith(line, kCodeIndent)) {
      // sizeof counts the terminating null, hence the minus 1. Six leading blanks leave two in the
      // text.
      blocks->push_back({BlockKind::Code, line.substr(sizeof kCodeIndent - 1)});
      open = kNone;
    } else if (StartsWith(line, "## ")) {
      blocks->push_back({BlockKind::Heading, line.substr(3)});
      open = kNone;
    } else if (StartsWith(line, "# ")) {
      if (!blocks->empty()) return fail("the title must come first");
      blocks->push_back({BlockKind::Title, line.substr(2)});
      open = kNone;
    } else if (StartsWith(line, "- ")) {
      blocks->push_back({BlockKind::Item, line.substr(2)});
      open = blocks->size() - 1;
    } else if (open != kNone && ((*blocks)[open].kind == BlockKind::Paragraph || StartsWith(line, kItemIndent))) {
      (*blocks)[open].text += " " + line.substr(line.find_first_not_of(' '));
    } else {
      // Also reached by an unindented line after an item, which therefore starts a new paragraph.
      blocks->push_back({BlockKind::Paragraph, line.substr(line.find_first_not_of(' '))});
      open = blocks->size() - 1;
    }
  }
  return true;
}

}  // namespace make_help
