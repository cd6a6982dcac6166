// Screen and memory device contexts, compatible bitmaps, object selection.
#include <cstdio>
#include <cstring>

#include "gdi_impl.h"

using namespace win32;

namespace {

// A new memory context holds a 1 x 1 monochrome stock bitmap, as on Windows.
// Every memory context may hold it at once, so its selection is not tracked.
Bitmap* StockMonoBitmap() {
  // Made on the first call and shared from then on. The stock mark lets DeleteObject report
  // success without erasing it, so the pointer stays valid for each context that holds it.
  static Bitmap* stock = [] {
    Bitmap* b = NewBitmap(1, 1, 1);
    b->stock = true;
    return b;
  }();
  return stock;
}

// The process's table owns the context, and its address serves as the handle. A memory context
// leaves here with a bitmap already selected, so SelectObject and CompatibleDepth can use that
// pointer without a null check.
DeviceContext* NewDC(bool screen) {
  ProcessState& s = State();
  s.displayInUse = true;
  auto dc = std::make_unique<DeviceContext>();
  dc->screen = screen;
  dc->palette = StockDefaultPalette();
  // DestroyDC takes this count back; DeleteObject refuses a palette while its count is above zero.
  dc->palette->selections++;
  if (!screen) {
    dc->bitmap = StockMonoBitmap();
  }
  DeviceContext* raw = dc.get();
  s.dcs.emplace(raw, std::move(dc));
  return raw;
}

// Undoes the context's selections before erasing it, since the bitmap and palette outlive it and
// would otherwise stay undeletable. The stock bitmap never records a context, so the first test
// passes over it.
void DestroyDC(DeviceContext* dc) {
  if (dc->bitmap && dc->bitmap->selectedInto == AsHandle(dc)) dc->bitmap->selectedInto = nullptr;
  if (dc->palette) dc->palette->selections--;
  State().dcs.erase(dc);
}

}  // namespace

namespace win32 {

// A memory context follows its selected bitmap: a new one gives 1, so a bitmap made compatible
// with it is monochrome until a deeper one is selected.
int CompatibleDepth(const DeviceContext& dc) { return dc.screen ? DisplayDepth() : dc.bitmap->bitsPerPixel; }

}  // namespace win32

HDC GetDC(HWND window) {
  (void)window;  // only the screen exists
  return AsHandle(NewDC(true));
}

int ReleaseDC(HWND, HDC dc) {
  DeviceContext* d = LookupDC(dc);
  if (!d || !d->screen) return 0;
  DestroyDC(d);
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  // A given context is only checked for being live; the new one starts out the same whichever it
  // is.
  if (dc && !LookupDC(dc)) return nullptr;
  return AsHandle(NewDC(false));
}

BOOL DeleteDC(HDC dc) {
  DeviceContext* d = LookupDC(dc);
  if (!d || d->screen) return FALSE;
  DestroyDC(d);
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!LookupDC(dc)) return 0;
  int bpp = DisplayDepth();
  switch (index) {
    case BITSPIXEL:
      return bpp;
    case PLANES:
      return 1;
    case NUMCOLORS:
      // At 8 bits the three palette answers are 20, 256 and RC_PALETTE; at 32 bits they are -1, 0
      // and 0.
      return bpp <= 8 ? 20 : -1;
    case SIZEPALETTE:
      return bpp <= 8 ? 256 : 0;
    case RASTERCAPS:
      return bpp <= 8 ? RC_PALETTE : 0;
    default:
      return 0;
  }
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  DeviceContext* d = LookupDC(dc);
  if (!d) return nullptr;
  // An empty size yields the shared stock bitmap, which the caller may still pass to DeleteObject.
  if (width == 0 || height == 0) return AsHandle(StockMonoBitmap());
  // Win32 leaves a compatible bitmap's pixels undefined, and its users draw
  // it whole: a reused one is not cleared first.
  Bitmap* b = NewBitmap(width, height, CompatibleDepth(*d), NewPixels::Undefined);
  return b ? AsHandle(b) : nullptr;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* d = LookupDC(dc);
  Bitmap* b = LookupBitmap(object);
  if (!d || !b || d->screen) return nullptr;
  // Selecting a bitmap again into the context that holds it passes this test, changes nothing and
  // returns that same bitmap.
  if (b->selectedInto && b->selectedInto != dc) return nullptr;  // in another context
  if (b->bitsPerPixel != 1 && b->bitsPerPixel != DisplayDepth()) return nullptr;
  Bitmap* previous = d->bitmap;
  if (previous != b) {
    if (!previous->stock) previous->selectedInto = nullptr;
    if (!b->stock) b->selectedInto = dc;
    d->bitmap = b;
  }
  return AsHandle(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
  ProcessState& s = State();
  auto it = s.objects.find(reinterpret_cast<GdiObject*>(object));
  if (it == s.objects.end()) return FALSE;
  GdiObject* o = it->second.get();
  // Tested before the selection checks, so a stock object counts as deleted even while contexts
  // hold it.
  if (o->stock) return TRUE;
  if (o->kind == ObjectKind::Bitmap && static_cast<Bitmap*>(o)->selectedInto) {
    std::fprintf(stderr, "win32: DeleteObject of a bitmap still selected into a device context\n");
    return FALSE;
  }
  if (o->kind == ObjectKind::Palette && static_cast<Palette*>(o)->selections > 0) {
    std::fprintf(stderr, "win32: DeleteObject of a palette still selected into a device context\n");
    return FALSE;
  }
  s.objects.erase(it);
  return TRUE;
}

// A null buffer asks for the size needed. A bitmap gives a whole BITMAP or nothing; a palette
// gives only its entry count, as one WORD.
int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  if (Bitmap* b = LookupBitmap(object)) {
    if (!buffer) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP info{};
    info.bmType = 0;
    info.bmWidth = b->width;
    info.bmHeight = b->height;
    info.bmWidthBytes = static_cast<LONG>(b->stride);
    info.bmPlanes = 1;
    info.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
    info.bmBits = nullptr;  // device-dependent bits are not exposed
    std::memcpy(buffer, &info, sizeof info);
    return static_cast<int>(sizeof info);
  }
  if (Palette* p = LookupPalette(object)) {
    if (!buffer || size < static_cast<int>(sizeof(WORD))) return buffer ? 0 : static_cast<int>(sizeof(WORD));
    WORD count = static_cast<WORD>(p->entries.size());
    std::memcpy(buffer, &count, sizeof count);
    return static_cast<int>(sizeof count);
  }
  return 0;
}
