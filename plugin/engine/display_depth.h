#pragma once

// The display's bits per pixel, measured on the first call of the process
// and kept. When the measuring context cannot be deleted, "DeleteDC fails!"
// is shown (unless silent) and the measured value still holds. Never raises.
int DisplayBitsPerPixel(bool silent);
