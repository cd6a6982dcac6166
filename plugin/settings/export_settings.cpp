/*
 * Moves the export options between records and the application's profile, one key per option.
 * Loading starts from a record that already holds the built-in defaults, and the read helpers
 * overwrite a field only when a usable value is stored, so a partly filled store still gives a
 * complete record. The JPEG quality has its own load and save pair and is left alone by the
 * whole-record functions. The last two functions turn the stored display texts into numbers.
 */
#include "plugin/settings/export_settings.h"

#include <utility>

#include "platform/framework/application.h"
#include "plugin/settings/decimal_number.h"

namespace {

constexpr char kSection[] = "Option";
constexpr char kResolutionKey[] = "resolution";
constexpr char kCompressionKey[] = "compression";
constexpr char kBlackKey[] = "black";
constexpr char kOutputPageKey[] = "outputpage";
constexpr char kPageRangeKey[] = "pagerange";
constexpr char kColorKey[] = "color";
constexpr char kColorDepthKey[] = "colordepth";
constexpr char kJpegQualityKey[] = "jpgquality";

// Integers are read with this default, and a value stored as -10 counts as
// missing too.
constexpr int kMissing = -10;
// The JPEG quality dialog's start when none is stored; a new record holds
// 100.
constexpr int kJpegQualityWhenMissing = 75;

constexpr std::string_view kSameResolution = "Same resolution as source";

// Without an application object there is no store: everything is missing
// and writes go nowhere.
void ReadText(const char* key, std::string& field) {
  const CWinApp* app = ::AfxGetApp();
  if (!app) return;
  std::string stored = app->GetProfileString(kSection, key);
  // An empty text leaves field as the caller set it, so field must hold its default before the
  // call.
  if (!stored.empty()) field = std::move(stored);
}

void ReadInteger(const char* key, int& field) {
  const CWinApp* app = ::AfxGetApp();
  // GetProfileInt returns an unsigned number; the cast turns it back into a signed one, so that
  // -10 compares equal to kMissing.
  const int stored = app ? static_cast<int>(app->GetProfileInt(kSection, key, kMissing)) : kMissing;
  if (stored != kMissing) field = stored;
}

void WriteText(const char* key, const std::string& value) {
  if (CWinApp* app = ::AfxGetApp()) app->WriteProfileString(kSection, key, value.c_str());
}

void WriteInteger(const char* key, int value) {
  if (CWinApp* app = ::AfxGetApp()) app->WriteProfileInt(kSection, key, value);
}

}  // namespace

std::string LoadStoredCompression() {
  std::string stored;
  ReadText(kCompressionKey, stored);
  return stored;
}

ExportSettings LoadExportSettings() {
  ExportSettings settings;
  ReadText(kResolutionKey, settings.resolution);
  ReadText(kCompressionKey, settings.compression);
  ReadText(kColorDepthKey, settings.colorDepth);
  ReadInteger(kBlackKey, settings.black);
  ReadInteger(kOutputPageKey, settings.outputPage);
  ReadInteger(kPageRangeKey, settings.pageRange);
  ReadInteger(kColorKey, settings.color);
  return settings;
}

void SaveExportDefaults(const ExportSettings& settings) {
  WriteText(kResolutionKey, settings.resolution);
  WriteText(kCompressionKey, settings.compression);
  // Any nonzero black is stored as 1: a record holding 5 loads back as 1.
  WriteInteger(kBlackKey, settings.black ? 1 : 0);
  WriteInteger(kOutputPageKey, settings.outputPage);
  WriteInteger(kPageRangeKey, settings.pageRange);
  WriteInteger(kColorKey, settings.color);
  WriteText(kColorDepthKey, settings.colorDepth);
}

int LoadJpegQuality() {
  int quality = kJpegQualityWhenMissing;
  ReadInteger(kJpegQualityKey, quality);
  return quality;
}

void SaveJpegQuality(int quality) { WriteInteger(kJpegQualityKey, quality); }

int DpiFromResolution(std::string_view resolution) {
  // "300" gives 300; a text without digits gives 0, the same answer as the source's own
  // resolution.
  return resolution == kSameResolution ? 0 : ReadDecimalNumber(resolution);
}

int BitsFromColorDepth(std::string_view colorDepth) {
  if (colorDepth == "16 colors") return 4;
  if (colorDepth == "256 colors") return 8;
  if (colorDepth == "16 million colors") return 24;
  return 0;
}
