// The DIB error messages and how they are shown.
#include <gtest/gtest.h>

#include "plugin/imaging/dib_error.h"
#include "tests/imaging/dib_test_support.h"

TEST(DibError, EveryCodeShowsItsMessageAsAnErrorWithTheDefaultCaption) {
  // A message's place in this table is its error code, so a new or moved entry shifts the codes of
  // those after it.
  const char* const expected[] = {
      "Not a Windows DIB file!",
      "Couldn't allocate memory!",
      "Error reading file!",
      "Error locking memory!",
      "Error opening file!",
      "Error creating palette!",
      "Error getting a DC!",
      "Error creating Device Dependent Bitmap",
      "StretchBlt() failed!",
      "StretchDIBits() failed!",
      "SetDIBitsToDevice() failed!",
      "Printer: StartDoc failed!",
      "Printing: GetModuleHandle() couldn't find GDI!",
      "Printer: SetAbortProc failed!",
      "Printer: StartPage failed!",
      "Printer: NEWFRAME failed!",
      "Printer: EndPage failed!",
      "Printer: EndDoc failed!",
      "SetDIBits() failed!",
      "File Not Found!",
      "Invalid Handle",
      "General Error on call to DIB function",
  };
  dib_test::MessageRecorder messages;
  // Codes 0 to 21 fill records 0 to 21 in table order; the next loop adds three codes just outside
  // and far outside the range, which makes 25.
  for (int code = 0; code <= 21; ++code) ShowDibError(code);
  for (int code : {-1, 22, 1000}) ShowDibError(code);
  ASSERT_EQ(messages.records.size(), 25u);
  for (size_t i = 0; i < messages.records.size(); ++i) {
    const win32::MessageBoxRecord& r = messages.records[i];
    // The test on 22 also keeps the index inside the table, as records 22 to 24 have no entry
    // there.
    EXPECT_EQ(r.text, i < 22 ? expected[i] : "Undefined Error!") << i;
    EXPECT_EQ(r.caption, "Error") << "the platform's default caption";
    EXPECT_EQ(r.owner, nullptr);
    EXPECT_EQ(r.type, MB_OK | MB_ICONERROR);
  }
  // Ties the named constants to their table places: entry 19 is "File Not Found!", entry 20
  // "Invalid Handle".
  EXPECT_EQ(kDibErrFileNotFound, 19);
  EXPECT_EQ(kDibErrInvalidHandle, 20);
}
