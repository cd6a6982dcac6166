// The user guide's source text, read into blocks. The text is plain ASCII
// in lines:
//
//   # A title             the guide's title (once, first)
//   ## A heading          a section heading
//   - an item             a list item; the lines after it that begin with
//     more of it          two blanks continue it
//       a code line       four blanks or more: one line as typed, in a
//                         fixed-width font (commands, file contents)
//   any other text        a paragraph; its lines run together
//
// An empty line ends a paragraph or an item.
#pragma once

#include <string>
#include <vector>

namespace make_help {

enum class BlockKind { Title, Heading, Paragraph, Item, Code };

struct Block {
  BlockKind kind;
  std::string text;  // for Code the line without its four blanks
};

// Reads the guide; false with *error naming the line (name:line: why) for a
// byte that is not printable ASCII or a title that is not the first block.
bool ReadGuide(const std::string& text, const std::string& name, std::vector<Block>* blocks, std::string* error);

}  // namespace make_help
