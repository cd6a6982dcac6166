/*
 * Maps a DIB error code to fixed English text through one table indexed by the code, and shows
 * that text in a message box.
 */
#include "plugin/imaging/dib_error.h"

#include "platform/win32/message_box.h"

namespace {

// Indexed by code.
constexpr const char* kMessages[] = {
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
// Holds the table to 22 strings for codes 0 to 21; string order is not checked.
static_assert(sizeof kMessages / sizeof kMessages[0] == kDibErrGeneral + 1);

}  // namespace

// The result is a string literal, never to be freed.
const char* DibErrorText(int code) {
  // Without the negative test, -1 would index before the table.
  if (code < 0 || code > kDibErrGeneral) return "Undefined Error!";
  return kMessages[code];
}

void ShowDibError(int code) { ::MessageBox(nullptr, DibErrorText(code), nullptr, MB_OK | MB_ICONERROR); }
