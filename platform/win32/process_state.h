// The process-wide state of the Windows stand-in: one object, shared by the
// host and every plug-in because platform/win32 is one shared library per
// process, as the system's state is shared on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "gdi.h"
#include "windows_types.h"

struct ITEMIDLIST;

namespace win32 {

class BitmapPixelSource;
class FolderBrowser;
struct GdiObject;
struct DeviceContext;
struct KernelObject;

struct Display {
  int bitsPerPixel = 32;
};

struct ProcessState {
  Display display;
  // Live GDI objects and device contexts, owned here. A handle is the
  // object's address; a handle not in these tables is refused.
  std::unordered_map<GdiObject*, std::unique_ptr<GdiObject>> objects;
  std::unordered_map<DeviceContext*, std::unique_ptr<DeviceContext>> dcs;
  bool displayInUse = false;  // depth fixed once the first context exists
  // Live kernel objects (open files), owned here; CloseHandle ends them.
  std::unordered_map<KernelObject*, std::unique_ptr<KernelObject>> kernelObjects;
  // The cursor last set, and whether it is shown as Qt's override cursor.
  HCURSOR cursor = nullptr;
  bool cursorOverridden = false;
  // Live shell items (folders parsed or chosen), owned here; ILFree ends
  // them. An item not in this table is refused.
  std::unordered_map<const ITEMIDLIST*, std::unique_ptr<ITEMIDLIST>> shellItems;
  // The folder browsers that are up, by window: the windows that take the
  // browser's messages.
  std::unordered_map<HWND, FolderBrowser*> folderBrowsers;
  // What compatible bitmaps ask for their memory first (bitmap_pixels.h).
  BitmapPixelSource* pixelSource = nullptr;
  ~ProcessState();
};

ProcessState& State();

// Sets the display's bits per pixel (8, 16, 24 or 32). Returns false for
// another value, or once a device context has been made.
bool SetDisplayDepth(int bitsPerPixel);
int DisplayDepth();

// The 256-colour halftone palette: the system palette of an 8-bit display
// and the colour table of an 8-bit fetch without a selected palette.
// Entries 0-9 and 246-255 are the static colours, 10-225 a 6x6x6 colour
// cube (index 10 + 36r + 6g + b), 226-245 greys.
const std::array<PALETTEENTRY, 256>& HalftonePalette();

// Where a memory device context's selected bitmap keeps its pixels, for the
// host's page drawing, which may write them. Empty (bits null) for a screen
// context or a context with its stock bitmap.
struct BitmapSurface {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  size_t stride = 0;
  int bitsPerPixel = 0;
  uint64_t bitmapId = 0;  // unique in the process, never reused
  // The bitmap holds the pixels its pixel source gave it (bitmap_pixels.h),
  // unwritten: no surface of it was handed out before this one.
  bool sourcePixels = false;
  // Those pixels are greys the bitmap keeps apart (bitmap_pixels.h): its
  // memory at bits is not written yet. Only a draw's surface says so.
  bool greys = false;
};
// The surface of the bitmap selected in `dc`, every pixel in its memory
// (greys it held are written out first).
BitmapSurface SelectedSurface(HDC dc);
// The surface for a host's draw call into the bitmap selected in `dc`: as
// SelectedSurface, but the greys of a bitmap that holds its source's pixels
// unwritten stay greys (surface.greys), for the call either takes them as
// its drawing or clears them (ClearSourcePixels) before it draws.
BitmapSurface SurfaceToDraw(HDC dc);
// When `surface` (of the bitmap selected in `dc`) holds its source's pixels
// unwritten, the bitmap is made a fresh one: its memory zero, as a new
// bitmap's reads, and its greys dropped. Anything else is left alone. Never
// raises.
void ClearSourcePixels(HDC dc, const BitmapSurface& surface);
// The 32-bit bitmap selected in `dc` takes `greys` (`bytes` from
// AllocateBitmapPixels, a byte a pixel, rows top first) as the greys that
// stand for its pixels (bitmap_pixels.h), whatever it held: a host that
// drew the whole bitmap in greys gives them. False when no 32-bit bitmap
// of bytes pixels is selected: the greys stay the caller's. Never raises.
bool GiveGreys(HDC dc, uint8_t* greys, size_t bytes);

// Stores a rectangle of 32-bit blue-green-red-x pixels into a surface,
// converting to its format (8 bits: the nearest halftone colour; 1 bit: the
// nearer of black and white). False, with nothing stored, when the surface
// is empty or the rectangle does not lie inside it. Never raises.
bool StoreBgra(const BitmapSurface& surface, int x, int y, int width, int height, const uint8_t* bgra,
               size_t bgraStride);

}  // namespace win32
