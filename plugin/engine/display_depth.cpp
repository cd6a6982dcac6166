/*
 * Reads the screen's colour depth through a short-lived memory device context.
 */
#include "plugin/engine/display_depth.h"

#include "platform/framework/application.h"
#include "platform/win32/gdi.h"

int DisplayBitsPerPixel(bool silent) {
  static int measured = 0;
  // A result of 0 is not kept: the next call measures again.
  if (measured == 0) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    measured = ::GetDeviceCaps(dc, BITSPIXEL);
    if (!::DeleteDC(dc) && !silent) ::AfxMessageBox("DeleteDC fails!");
  }
  return measured;
}
