#include "plugin/settings/export_settings.h"

#include <climits>
#include <utility>

#include "platform/framework/application.h"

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
  if (!stored.empty()) field = std::move(stored);
}

void ReadInteger(const char* key, int& field) {
  const CWinApp* app = ::AfxGetApp();
  const int stored = app ? static_cast<int>(app->GetProfileInt(kSection, key, kMissing)) : kMissing;
  if (stored != kMissing) field = stored;
}

void WriteText(const char* key, const std::string& value) {
  if (CWinApp* app = ::AfxGetApp()) app->WriteProfileString(kSection, key, value.c_str());
}

void WriteInteger(const char* key, int value) {
  if (CWinApp* app = ::AfxGetApp()) app->WriteProfileInt(kSection, key, value);
}

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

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
  if (resolution == kSameResolution) return 0;
  size_t pos = 0;
  while (pos < resolution.size() && IsCSpace(resolution[pos])) ++pos;
  const bool negative = pos < resolution.size() && resolution[pos] == '-';
  if (pos < resolution.size() && (resolution[pos] == '-' || resolution[pos] == '+')) ++pos;
  // Accumulated as a negative number, whose range holds INT_MIN, and held
  // at the ends of the range where atoi's result would be undefined.
  int value = 0;
  for (; pos < resolution.size() && resolution[pos] >= '0' && resolution[pos] <= '9'; ++pos) {
    const int digit = resolution[pos] - '0';
    if (value < (INT_MIN + digit) / 10) return negative ? INT_MIN : INT_MAX;
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == INT_MIN ? INT_MAX : -value;
}

int BitsFromColorDepth(std::string_view colorDepth) {
  if (colorDepth == "16 colors") return 4;
  if (colorDepth == "256 colors") return 8;
  if (colorDepth == "16 million colors") return 24;
  return 0;
}
