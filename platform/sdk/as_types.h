// Basic types of the plug-in interface: fixed-width integers, 16-bit
// booleans, atoms and the opaque handles that host and plug-in exchange.
#pragma once

#include <cstdint>

typedef int8_t ASInt8;
typedef uint8_t ASUns8;
typedef int16_t ASInt16;
typedef uint16_t ASUns16;
typedef int32_t ASInt32;
typedef uint32_t ASUns32;

// Host callbacks answer with 16-bit booleans.
typedef ASUns16 ASBool;

// An atom names a text interned by the host (ASAtomFromString).
typedef ASUns16 ASAtom;
constexpr ASAtom ASAtomNull = 0xFFFF;

typedef ASInt32 ASErrorCode;

// The host's identifier for a loaded plug-in.
typedef struct _t_ExtensionID* ExtensionID;

// Opaque host objects. Their layout is the host's business.
typedef struct _t_PDDoc* PDDoc;
typedef struct _t_PDPage* PDPage;
typedef struct _t_AVDoc* AVDoc;
typedef struct _t_AVPageView* AVPageView;
typedef struct _t_ASPathName* ASPathName;
typedef struct _t_ASFileSys* ASFileSys;
typedef struct _t_ASFile* ASFile;
typedef struct _t_AVMenubar* AVMenubar;
typedef struct _t_AVMenu* AVMenu;
typedef struct _t_AVMenuItem* AVMenuItem;
typedef struct _t_AVCursor* AVCursor;

// A path object of the default file system holds its platform path: the
// handle is the address of the zero-terminated text, which the host owns
// until the object is released. Null for a null path.
inline const char* ASPathPlatformText(ASPathName path) { return reinterpret_cast<const char*>(path); }

// Device rectangle in pixels, as the host's view reports it.
struct AVDevRect {
  ASInt32 left;
  ASInt32 top;
  ASInt32 right;
  ASInt32 bottom;
};
