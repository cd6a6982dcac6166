// The DIB error codes and their messages. SaveDibFile returns some of the
// codes; ShowDibError shows the message of any code.
#pragma once

constexpr int kDibErrNotDib = 0;
constexpr int kDibErrMemory = 1;
constexpr int kDibErrRead = 2;
constexpr int kDibErrLock = 3;
constexpr int kDibErrOpen = 4;
constexpr int kDibErrCreatePalette = 5;
constexpr int kDibErrGetDc = 6;
constexpr int kDibErrCreateDdb = 7;
constexpr int kDibErrStretchBlt = 8;
constexpr int kDibErrStretchDibits = 9;
constexpr int kDibErrSetDibitsToDevice = 10;
constexpr int kDibErrStartDoc = 11;
constexpr int kDibErrNoGdiModule = 12;
constexpr int kDibErrSetAbortProc = 13;
constexpr int kDibErrStartPage = 14;
constexpr int kDibErrNewFrame = 15;
constexpr int kDibErrEndPage = 16;
constexpr int kDibErrEndDoc = 17;
constexpr int kDibErrSetDibits = 18;
constexpr int kDibErrFileNotFound = 19;
constexpr int kDibErrInvalidHandle = 20;
constexpr int kDibErrGeneral = 21;

// The message of a code: the table's for 0 to 21, "Undefined Error!" for
// any other. Never raises.
const char* DibErrorText(int code);

// Shows the code's message in a message box with no owner window, the
// platform's default error caption and the error icon. Never raises.
void ShowDibError(int code);
