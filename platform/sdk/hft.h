// Host function tables: arrays of entries indexed by selector number.
// Entry 0 is unused; a table's entry count is kept by the host.
#pragma once

#include "as_types.h"

typedef void* HFTEntry;
typedef HFTEntry* HFT;

// A table version has the major version in the high 16 bits and the minor
// version in the low 16 bits: 0x00020002 is 2.2.
typedef ASUns32 ASVersion;

constexpr ASVersion HFTVersion(ASUns16 major, ASUns16 minor) { return (static_cast<ASVersion>(major) << 16) | minor; }
constexpr ASUns16 HFTVersionMajor(ASVersion v) { return static_cast<ASUns16>(v >> 16); }
constexpr ASUns16 HFTVersionMinor(ASVersion v) { return static_cast<ASUns16>(v & 0xFFFF); }

// The names under which the host publishes its tables.
constexpr const char kCoreHFTName[] = "Core";
constexpr const char kAcroSupportHFTName[] = "AcroSupport";
constexpr const char kCosHFTName[] = "Cos";
constexpr const char kPDModelHFTName[] = "PDModel";
constexpr const char kAcroViewHFTName[] = "AcroView";
constexpr const char kWinHFTName[] = "Win";

// Selector numbers.
enum CoreSelector : ASUns32 {
  ASRaiseSEL = 1,
  ASPushExceptionFrameSEL = 2,
  ASPopExceptionFrameSEL = 3,
  ASAtomFromStringSEL = 5,
  ASCallbackCreateSEL = 8,
  ASExtensionMgrGetHFTSEL = 10,
  CoreNUMSELECTORS = 11,
};

enum AcroSupportSelector : ASUns32 {
  ASFixedMulSEL = 12,
  ASFixedMatrixConcatSEL = 16,
  ASFixedMatrixTransformRectSEL = 19,
  ASPathFromPlatformPathSEL = 20,
  ASGetDefaultFileSysSEL = 21,
  ASFileSysReleasePathSEL = 25,
  ASFileAcquirePathNameSEL = 37,
  AcroSupportNUMSELECTORS = 38,
};

// No operation of Cos is called; the table only has to exist.
enum CosSelector : ASUns32 {
  CosNUMSELECTORS = 1,
};

enum PDModelSelector : ASUns32 {
  PDDocOpenSEL = 66,
  PDDocCloseSEL = 71,
  PDDocGetFileSEL = 79,
  PDDocGetNumPagesSEL = 83,
  PDDocAcquirePageSEL = 84,
  PDPageReleaseSEL = 138,
  PDPageGetRotateSEL = 142,
  PDPageGetMediaBoxSEL = 146,
  PDPageDrawContentsToWindowSEL = 151,
  PDModelNUMSELECTORS = 152,
};

enum AcroViewSelector : ASUns32 {
  AVAlertSEL = 4,
  AVAppGetActiveDocSEL = 12,
  AVAppGetMenubarSEL = 16,
  AVDocOpenFromPDDocSEL = 45,
  AVDocGetPDDocSEL = 48,
  AVDocGetPageViewSEL = 49,
  AVMenuReleaseSEL = 71,
  AVMenuAddMenuItemSEL = 80,
  AVMenubarAcquireMenuByNameSEL = 89,
  AVMenuItemNewSEL = 90,
  AVMenuItemReleaseSEL = 92,
  AVMenuItemSetExecuteProcSEL = 99,
  AVMenuItemSetComputeEnabledProcSEL = 100,
  AVPageViewGetZoomSEL = 110,
  AVPageViewGetPageNumSEL = 112,
  AVPageViewRectToDeviceSEL = 154,
  AVSysGetStandardCursorSEL = 159,
  AVSysSetCursorSEL = 160,
  AcroViewNUMSELECTORS = 161,
};

enum WinSelector : ASUns32 {
  WinAppRegisterModelessDialogSEL = 1,
  WinAppUnRegisterModelessDialogSEL = 2,
  WinNUMSELECTORS = 3,
};
