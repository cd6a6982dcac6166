/*
 * Writes a plain PDF fixture and has mutool make the encrypted copy beside it.
 */
#include "tests/viewer/encrypted_pdf_support.h"

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/pdf_fixture.h"

namespace velquin_test {

std::string EncryptedPdf(const ScratchDir& dir, const std::string& name, const std::string& user,
                         const std::string& owner) {
  const std::string plain = dir.File(name + "-plain.pdf");
  const std::string out = dir.File(name + ".pdf");
  WriteFile(plain, MakePdf(NumberedPages(2)));
  std::string printed;
  // A failed run does not stop the caller: the path is returned all the same.
  EXPECT_EQ(RunProgram({"mutool", "clean", "-E", "aes-128", "-U", user, "-O", owner, plain, out}, &printed), 0)
      << printed;
  return out;
}

}  // namespace velquin_test
