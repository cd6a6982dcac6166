/*
 * Checks how export settings pass through the application's profile store and how their texts turn
 * into numbers. The store tests work on a temporary store file: they write entries through the
 * application object or replace the file's raw text, then load the settings and compare them with
 * the built-in defaults or an expected copy. Saving is checked against the file's exact text and
 * by loading it back. JPEG quality has load and save calls of its own, apart from the other
 * settings. The tests at the end use no store file; one of them requires that no application
 * object exists.
 */
#include "plugin/settings/export_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace {

using settings_test::kOptionHeader;
using settings_test::StoreTest;

// The fields that the store keeps, compared at once so a failure names the
// field.
void ExpectStoredFields(const ExportSettings& actual, const ExportSettings& expected) {
  // The page numbers, batch and jpegQuality are left out because SaveExportDefaults does not write
  // them. EXPECT rather than ASSERT lets one call report several differing fields.
  EXPECT_EQ(actual.resolution, expected.resolution);
  EXPECT_EQ(actual.compression, expected.compression);
  EXPECT_EQ(actual.black, expected.black);
  EXPECT_EQ(actual.outputPage, expected.outputPage);
  EXPECT_EQ(actual.pageRange, expected.pageRange);
  EXPECT_EQ(actual.color, expected.color);
  EXPECT_EQ(actual.colorDepth, expected.colorDepth);
}

// What the damaged stores hold where they are readable.
ExportSettings CompleteStore() {
  // Each of the seven values differs from its built-in default, for example "300" against "100"
  // and outputPage 0 against 1. A readable entry that wrongly fell back to its default would
  // therefore show up in the comparison.
  ExportSettings settings;
  settings.resolution = "300";
  settings.compression = "TIFF LZW";
  settings.black = 1;
  settings.outputPage = 0;
  settings.pageRange = 2;
  settings.color = 1;
  settings.colorDepth = "256 colors";
  return settings;
}

// The two JPEG defaults differ on purpose of this check: a fresh ExportSettings carries 100, while
// LoadJpegQuality answers 75 when nothing is stored.
TEST_F(StoreTest, EmptyStoreLoadsTheBuiltInDefaults) {
  const ExportSettings settings = LoadExportSettings();
  EXPECT_EQ(settings.resolution, "100");
  EXPECT_EQ(settings.compression, "Group 4");
  EXPECT_EQ(settings.colorDepth, "16 million colors");
  EXPECT_EQ(settings.black, 0);
  EXPECT_EQ(settings.outputPage, 1);
  EXPECT_EQ(settings.pageRange, 0);
  EXPECT_EQ(settings.color, 0);
  EXPECT_EQ(settings.fromPage, 1);
  EXPECT_EQ(settings.toPage, 1);
  EXPECT_FALSE(settings.batch);
  EXPECT_EQ(settings.jpegQuality, 100);
  EXPECT_EQ(LoadJpegQuality(), 75);
  // Loading writes nothing.
  EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

// The value -10 marks a missing entry, so a stored -10 cannot be told from no entry at all. Its
// neighbour -9 is in the list to show that just this one number is special, not negative numbers
// in general.
TEST_F(StoreTest, StoredMinusTenCountsAsMissingAndOtherIntegersLoadAsStored) {
  struct Case {
    const char* key;
    int ExportSettings::*field;
    // The value expected when -10 is stored. It is 1 for outputpage, so a loader that fell back to
    // 0 for all four fields would fail here.
    int whenMissing;
  };
  const Case cases[] = {
      {"black", &ExportSettings::black, 0},
      {"outputpage", &ExportSettings::outputPage, 1},
      {"pagerange", &ExportSettings::pageRange, 0},
      {"color", &ExportSettings::color, 0},
  };
  // The member pointer lets one loop check four fields. Each pass overwrites the same key, and the
  // store is not reset between keys.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (int stored : {-10, -9, 0, 1, 7, INT_MIN, INT_MAX}) {
      SCOPED_TRACE(stored);
      ASSERT_TRUE(app_.WriteProfileInt("Option", c.key, stored));
      // No range checks: the dialog decides what an odd value shows.
      EXPECT_EQ(LoadExportSettings().*c.field, stored == -10 ? c.whenMissing : stored);
    }
  }
  // A quality of 101 comes back as 101, so callers get no clamping to a percentage. The
  // jpegQuality field stays at 100 throughout, because LoadExportSettings does not take it from
  // the jpgquality entry.
  for (int stored : {-10, -9, 0, 101}) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(app_.WriteProfileInt("Option", "jpgquality", stored));
    EXPECT_EQ(LoadJpegQuality(), stored == -10 ? 75 : stored);
    EXPECT_EQ(LoadExportSettings().jpegQuality, 100);
  }
}

TEST_F(StoreTest, StoredEmptyTextsLoadAsTheirDefaults) {
  for (const char* key : {"resolution", "compression", "colordepth"})
    ASSERT_TRUE(app_.WriteProfileString("Option", key, ""));
  // The integers were not written at all, so this one comparison covers both ways to a default: an
  // absent number and a text that is present but empty.
  ExpectStoredFields(LoadExportSettings(), ExportSettings{});
}

TEST_F(StoreTest, ColourDepthInAnotherCaseLoadsUnchangedAndHasNoBits) {
  // Loading neither corrects nor rejects a text it does not know. The capital C survives the load,
  // and the exact comparison in BitsFromColorDepth then answers 0, which callers have to treat as
  // "no known depth".
  ASSERT_TRUE(app_.WriteProfileString("Option", "colordepth", "256 Colors"));
  const ExportSettings settings = LoadExportSettings();
  EXPECT_EQ(settings.colorDepth, "256 Colors");
  EXPECT_EQ(BitsFromColorDepth(settings.colorDepth), 0);
}

// The fields that must not be stored get unusual values too (pages 3 and 9, batch true, quality
// 42), so that the comparison of the whole file would reveal any of them being written.
TEST_F(StoreTest, SaveExportDefaultsWritesTheSevenStoredKeysWithTheirKinds) {
  ExportSettings settings;
  settings.resolution = "Same resolution as source";
  settings.compression = "TIFF Group 4";
  settings.black = 7;
  settings.outputPage = 0;
  settings.pageRange = 2;
  settings.fromPage = 3;
  settings.toPage = 9;
  settings.color = 1;
  settings.colorDepth = "256 colors";
  settings.batch = true;
  settings.jpegQuality = 42;
  SaveExportDefaults(settings);

  // The entries appear in alphabetical order, whatever order they were written in. Black was 7 and
  // is stored as 1.
  EXPECT_EQ(StoreText(), std::string("Windows Registry Editor Version 5.00\n\n") + kOptionHeader +
                             "\n"
                             "\"black\"=dword:00000001\n"
                             "\"color\"=dword:00000001\n"
                             "\"colordepth\"=\"256 colors\"\n"
                             "\"compression\"=\"TIFF Group 4\"\n"
                             "\"outputpage\"=dword:00000000\n"
                             "\"pagerange\"=dword:00000002\n"
                             "\"resolution\"=\"Same resolution as source\"\n"
                             "\n");
  // The store holds 1 for black, not the 7 that was saved, so the expected copy is adjusted before
  // the round trip is compared.
  settings.black = 1;
  ExpectStoredFields(LoadExportSettings(), settings);
  // The 42 in jpegQuality was not saved, so the separate loader still gives its own default.
  EXPECT_EQ(LoadJpegQuality(), 75);
}

TEST_F(StoreTest, SaveExportDefaultsStoresBlackAsZeroOrOne) {
  for (int black : {0, 1, -1, 7, INT_MIN}) {
    SCOPED_TRACE(black);
    ExportSettings settings;
    settings.black = black;
    SaveExportDefaults(settings);
    // The fallback -10 is neither 0 nor 1, so an entry that was not written at all fails the check
    // for either value.
    EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", "black", -10)), black ? 1 : 0);
  }
}

TEST_F(StoreTest, JpegQualityIsStoredOnItsOwn) {
  SaveJpegQuality(30);
  EXPECT_EQ(LoadJpegQuality(), 30);
  // 30 is 1e in hexadecimal. Comparing the whole text also shows that no other entry was written
  // along with it.
  EXPECT_EQ(StoreText(), std::string("Windows Registry Editor Version 5.00\n\n") + kOptionHeader +
                             "\n\"jpgquality\"=dword:0000001e\n\n");
  // The other settings keep their defaults.
  ExpectStoredFields(LoadExportSettings(), ExportSettings{});
}

TEST_F(StoreTest, DamagedStoresStillLoadTheirReadableValues) {
  struct Case {
    const char* file;
    // Each function turns a complete set of settings into what should survive, so a case lists
    // just the fields lost to the damage.
    std::function<void(ExportSettings&)> missing;  // resets what the damage hides
    int jpegQuality;
  };
  // The functions below capture this object by reference, so it has to outlive the loop that calls
  // them.
  const ExportSettings defaults;
  const std::vector<Case> cases = {
      {"garbage_lines.reg", [](ExportSettings&) {}, 50},
      {"truncated_lines.reg", [&](ExportSettings& s) { s.compression = defaults.compression; }, 75},
      {"wrong_kinds.reg",
       [&](ExportSettings& s) {
         s.resolution = defaults.resolution;
         s.black = defaults.black;
       },
       75},
      {"bad_numbers.reg",
       [&](ExportSettings& s) {
         s.outputPage = defaults.outputPage;
         s.pageRange = defaults.pageRange;
         s.color = defaults.color;
       },
       75},
      {"unknown_escapes.reg",
       [&](ExportSettings& s) {
         s.compression = defaults.compression;
         s.colorDepth = defaults.colorDepth;
       },
       50},
      {"trailing_text.reg",
       [&](ExportSettings& s) {
         s.resolution = defaults.resolution;
         s.color = defaults.color;
       },
       50},
      {"unknown_kinds.reg",
       [&](ExportSettings& s) {
         s.compression = defaults.compression;
         s.outputPage = defaults.outputPage;
       },
       75},
      // A value under a header that cannot be read belongs to no section,
      // least of all to the one before it.
      {"unreadable_headers.reg", [&](ExportSettings& s) { s.black = defaults.black; }, 50},
      {"value_outside_section.reg", [&](ExportSettings& s) { s.black = defaults.black; }, 50},
      {"embedded_nul.reg",
       [&](ExportSettings& s) {
         s.color = defaults.color;
         s.colorDepth = defaults.colorDepth;
       },
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // This replaces the previous case's file completely. The same application object reads every
    // case, so it must notice the new text rather than answer from what it read before.
    SetStoreText(settings_test::ReadFile(std::string(VELQUIN_TEST_DATA "/malformed/") + c.file));
    ExportSettings expected = CompleteStore();
    c.missing(expected);
    ExpectStoredFields(LoadExportSettings(), expected);
    // 75 is the answer for a missing entry, so the cases with 50 show that the quality was still
    // read from a damaged file.
    EXPECT_EQ(LoadJpegQuality(), c.jpegQuality);
  }
}

TEST_F(StoreTest, StoreWrittenByOneProcessIsReadByTheNext) {
  // This process has read the store before the other one changes it.
  ASSERT_TRUE(app_.WriteProfileString("Option", "resolution", "100"));
  ASSERT_EQ(LoadExportSettings().resolution, "100");

  ExportSettings written = CompleteStore();
  written.resolution = "Same resolution as source";
  // The child's memory is a copy, so its changes can reach this process through the store file
  // alone.
  ASSERT_EQ(settings_test::RunInChild([&] {
              SaveExportDefaults(written);
              SaveJpegQuality(61);
              return true;
            }),
            0);
  // The "100" read earlier must not be served again; the load has to pick up the child's file.
  ExpectStoredFields(LoadExportSettings(), written);
  EXPECT_EQ(LoadJpegQuality(), 61);
}

TEST_F(StoreTest, ProcessesWritingAtOnceLoseNoValue) {
  // Each writer locks the store, rereads it and replaces it whole, so no
  // writer's value overwrites another's.
  constexpr int kWriters = 6;
  // Six writers with eight values each make 48 different keys, so a missing one means that a write
  // was lost, not that two writers shared a key.
  constexpr int kValuesEach = 8;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = fork();
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < kValuesEach; ++i) {
        const std::string key = "w" + std::to_string(writer) + "v" + std::to_string(i);
        // The write stands before "&& ok" so that it still runs after an earlier failure.
        ok = app_.WriteProfileInt("Option", key.c_str(), writer * 100 + i) && ok;
      }
      // The child leaves by _exit so that it does not go on to the remaining tests or run the
      // fixture's destructor, which would delete the folder the others are using.
      _exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      const std::string key = "w" + std::to_string(writer) + "v" + std::to_string(i);
      // Writer 3's value 5 is stored under w3v5 as 305. The stored values run from 0 to 507, so
      // the fallback -1 cannot pass for one.
      EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", key.c_str(), -1)), writer * 100 + i) << key;
    }
  }
}

TEST(ExportSettings, WithoutApplicationObjectEverythingIsMissing) {
  // This is a plain TEST without the fixture's application object. The ASSERT stops the test
  // before the saves below could reach a real store.
  ASSERT_EQ(AfxGetApp(), nullptr);
  ExpectStoredFields(LoadExportSettings(), ExportSettings{});
  EXPECT_EQ(LoadJpegQuality(), 75);
  // Without an application object saving has no effect and must not crash; the load afterwards
  // still gives the defaults.
  SaveExportDefaults(CompleteStore());
  SaveJpegQuality(5);
  ExpectStoredFields(LoadExportSettings(), ExportSettings{});
}

// No text is special, not even "Same resolution as source": it gives 0 because it starts with no
// number. "  42abc" skips the blanks, reads 42 and stops at the a, while "0x20" stops at the x and
// gives 0. Numbers beyond the int range are held to its ends, and a negative number is passed on
// as it is.
TEST(ExportSettings, DpiFromResolutionReadsTheLeadingNumberAsAtoiDoes) {
  struct Case {
    const char* text;
    int dpi;
  };
  const Case cases[] = {
      {"Same resolution as source", 0},
      {"same resolution as source", 0},
      {"Same resolution as source ", 0},
      {"100", 100},
      {"600", 600},
      {"", 0},
      {"  42abc", 42},
      {"\t\n\v\f\r7", 7},
      {"+15", 15},
      {"-300", -300},
      {"- 3", 0},
      {"+-3", 0},
      {"abc", 0},
      {"0x20", 0},
      {"007", 7},
      {"300 dpi", 300},
      {"3 00", 3},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(DpiFromResolution(c.text), c.dpi) << '"' << c.text << '"';
}

// The whole text must match exactly, so a different case or one extra blank gives 0. "24" gives 0
// as well, because the text is compared and not read as a number.
TEST(ExportSettings, BitsFromColorDepthKnowsOnlyTheThreeListTexts) {
  struct Case {
    const char* text;
    int bits;
  };
  const Case cases[] = {
      {"16 colors", 4},         {"256 colors", 8},  {"16 million colors", 24}, {"16 Colors", 0},
      {"256 colors ", 0},       {" 256 colors", 0}, {"16 million", 0},         {"", 0},
      {"16 MILLION COLORS", 0}, {"24", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BitsFromColorDepth(c.text), c.bits) << '"' << c.text << '"';
}

}  // namespace
