// Password-protected PDF files for the tests, made at test time by the PDF
// library's own command-line writer from a fixture of ours.
#pragma once

#include <string>

#include "tests/support/scratch_dir.h"

namespace velquin_test {

// A two-page fixture encrypted (AES-128) with a user and an owner
// password, as NAME.pdf in the folder; fails the test when it cannot be
// made.
std::string EncryptedPdf(const ScratchDir& dir, const std::string& name, const std::string& user,
                         const std::string& owner);

}  // namespace velquin_test
