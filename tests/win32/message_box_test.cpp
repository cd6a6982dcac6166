// Message boxes with nobody to answer them: what a headless run leaves on
// standard error for the person who reads it.
#include "platform/win32/message_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

// What the body writes on standard error.
template <typename Body>
std::string StandardErrorOf(Body body) {
  velquin_test::ScratchDir dir;
  const std::string path = dir.File("stderr");
  // Text already buffered must go to the real standard error, not into the file.
  std::fflush(stderr);
  // This duplicate keeps the real standard error open while descriptor 2 points at the file, so
  // that it can be put back.
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  body();
  // What the body left in the buffer has to reach the file before the descriptor is switched back.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  return velquin_test::ReadFile(path);
}

TEST(HeadlessMessageBox, PrintsItsLineBreaksAsLineBreaks) {
  // The expected output holds only for a headless run, so nothing below is tried otherwise.
  ASSERT_TRUE(win32::IsHeadless());
  // One line break ends the output whether or not the text brings its own, and CR LF becomes LF.
  const struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"JpegFile :\nCan't open /out/o.001.jpg\n", "Velquin: JpegFile :\nCan't open /out/o.001.jpg\n"},
      {"one line", "Velquin: one line\n"},
      {"Windows line ends\r\nare kept as line breaks\r\n", "Velquin: Windows line ends\nare kept as line breaks\n"},
      {"a blank line\n\ninside is kept", "Velquin: a blank line\n\ninside is kept\n"},
      {"", "Velquin: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Zero differs from IDOK, so the check below passes only if the call returned the answer.
    int answer = 0;
    EXPECT_EQ(StandardErrorOf([&] { answer = MessageBox(nullptr, c.text, "Velquin", MB_OK | MB_ICONEXCLAMATION); }),
              c.printed);
    EXPECT_EQ(answer, IDOK);
  }
}

}  // namespace
