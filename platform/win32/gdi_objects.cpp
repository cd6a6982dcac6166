// The handle table of GDI objects and device contexts.
#include <cstdio>
#include <new>

#include "dib_stride.h"
#include "folder_browser_impl.h"
#include "gdi_impl.h"
#include "handle_impl.h"

namespace win32 {

// A device-dependent bitmap larger than this is refused, as a real display
// driver refuses one it has no memory for.
constexpr size_t kMaxBitmapBytes = size_t{1} << 31;

// KernelObject is complete here through handle_impl.h, as the table's unique_ptrs need in order to
// destroy their objects.
ProcessState::~ProcessState() = default;

ProcessState& State() {
  // Built on the first call, so other static initialisers can use it whatever order they run in.
  static ProcessState state;
  return state;
}

bool SetDisplayDepth(int bitsPerPixel) {
  ProcessState& s = State();
  // Once the display is in use the depth is fixed; even asking for the current depth gives false.
  if (s.displayInUse) return false;
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  s.display.bitsPerPixel = bitsPerPixel;
  return true;
}

int DisplayDepth() { return State().display.bitsPerPixel; }

DeviceContext* LookupDC(HDC dc) {
  auto& dcs = State().dcs;
  // The handle is only compared as a key, so a null or ended one is never dereferenced.
  auto it = dcs.find(reinterpret_cast<DeviceContext*>(dc));
  return it == dcs.end() ? nullptr : it->second.get();
}

static GdiObject* LookupObject(HGDIOBJ object) {
  auto& objects = State().objects;
  auto it = objects.find(reinterpret_cast<GdiObject*>(object));
  return it == objects.end() ? nullptr : it->second.get();
}

Bitmap* LookupBitmap(HGDIOBJ object) {
  GdiObject* o = LookupObject(object);
  // The kind is checked before the cast, so a live palette handle gives null here.
  return o && o->kind == ObjectKind::Bitmap ? static_cast<Bitmap*>(o) : nullptr;
}

Palette* LookupPalette(HGDIOBJ object) {
  GdiObject* o = LookupObject(object);
  return o && o->kind == ObjectKind::Palette ? static_cast<Palette*>(o) : nullptr;
}

HGDIOBJ AsHandle(GdiObject* object) { return reinterpret_cast<HGDIOBJ>(object); }
HDC AsHandle(DeviceContext* dc) { return reinterpret_cast<HDC>(dc); }

size_t BitmapStride(int width, int bitsPerPixel) { return static_cast<size_t>(DibRowStride(width, bitsPerPixel)); }

Bitmap* NewBitmap(int width, int height, int bitsPerPixel, NewPixels pixels) {
  if (width <= 0 || height <= 0) return nullptr;
  size_t stride = BitmapStride(width, bitsPerPixel);
  // Dividing avoids an overflowing product, and height is above zero by now. At 32 bits, 30000 x
  // 20000 has a stride of 120000, over the 107374 that the limit leaves per row, so it is refused.
  if (stride > kMaxBitmapBytes / static_cast<size_t>(height)) return nullptr;
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPixel = bitsPerPixel;
  bitmap->stride = stride;
  const size_t bytes = stride * static_cast<size_t>(height);
  const Contents contents = pixels == NewPixels::Black       ? Contents::Zero
                            : pixels == NewPixels::Undefined ? Contents::ZeroUnlessReused
                                                             : Contents::Any;
  // Ids count up from 1 and, unlike addresses, do not come back after a bitmap ends, so
  // ClearSourcePixels can tell whether a surface still belongs to the selected bitmap.
  static uint64_t lastId = 0;
  bitmap->id = ++lastId;
  const SourcedPixels given =
      pixels == NewPixels::Undefined ? SourcePixels(bitmap->id, width, height, bitsPerPixel, bytes) : SourcedPixels{};
  if (given.greys) bitmap->greys = PixelMemory(given.greys, static_cast<size_t>(width) * static_cast<size_t>(height));
  bitmap->fromSource = given.bits || given.greys;
  // Memory that greys stand for is written before anything reads it.
  uint8_t* bits = given.bits ? given.bits : AllocatePixels(bytes, given.greys ? Contents::Any : contents);
  if (!bits) return nullptr;
  bitmap->bits = PixelMemory(bits, bytes);
  Bitmap* raw = bitmap.get();
  // The table owns the bitmap under its own address, which is also its handle; raw is taken first
  // because the move empties the unique_ptr.
  State().objects.emplace(raw, std::move(bitmap));
  return raw;
}

}  // namespace win32
