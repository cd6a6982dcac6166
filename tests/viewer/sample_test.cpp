// samples/sample.pdf is what its program makes, and the host reads it as
// described: three pages, the second turned by /Rotate 90.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/host_calls.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using velquin_test::HostEntry;

// "A few kilobytes".
constexpr size_t kMaxSampleBytes = 8 * 1024;

// The comparison is of whole files, so the program's output must be the same on each run, and a
// change to what it writes needs the committed sample made again.
TEST(Sample, ItsProgramMakesItByteForByte) {
  velquin_test::ScratchDir dir;
  const std::string made = dir.File("sample.pdf");
  std::string printed;
  // Stops here on a non-zero result, since the file read back below might then be absent or half
  // written.
  ASSERT_EQ(velquin_test::RunProgram({VELQUIN_MAKE_SAMPLE, made}, &printed), 0) << printed;
  const std::string committed = velquin_test::ReadFile(VELQUIN_SAMPLE_PDF);
  EXPECT_EQ(velquin_test::ReadFile(made), committed);
  EXPECT_LE(committed.size(), kMaxSampleBytes);
}

TEST(Sample, HasThreePagesTheSecondTurned) {
  viewer::Host host;
  PDDoc doc = velquin_test::OpenThroughHost(host, VELQUIN_SAMPLE_PDF);
  ASSERT_NE(doc, nullptr);
  // A wrong count ends the test before the loop asks for pages 0 to 2.
  ASSERT_EQ(HostEntry<PDDocGetNumPagesProc>(host, kPDModelHFTName, PDDocGetNumPagesSEL)(doc), 3);
  for (int i = 0; i < 3; ++i) {
    PDPage page = HostEntry<PDDocAcquirePageProc>(host, kPDModelHFTName, PDDocAcquirePageSEL)(doc, i);
    // Pages count from 0, so i == 1 is the second page and expects 90; pages 0 and 2 expect 0.
    EXPECT_EQ(HostEntry<PDPageGetRotateProc>(host, kPDModelHFTName, PDPageGetRotateSEL)(page), i == 1 ? 90 : 0);
    HostEntry<PDPageReleaseProc>(host, kPDModelHFTName, PDPageReleaseSEL)(page);
  }
  HostEntry<PDDocCloseProc>(host, kPDModelHFTName, PDDocCloseSEL)(doc);
  // An independent reader agrees.
  std::string info;
  ASSERT_EQ(velquin_test::RunProgram({"pdfinfo", VELQUIN_SAMPLE_PDF}, &info), 0) << info;
  // The run of spaces is pdfinfo's column padding and is part of the match.
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
}

}  // namespace
