// The application object's profile store: kinds, the text form, damage,
// refusals and where the file lives.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <csignal>
#include <string>

#include "platform/framework/application.h"
#include "store_fixture.h"

namespace {

using settings_test::kOptionHeader;
using settings_test::ScopedEnv;
using settings_test::StoreTest;

// Most expected texts below start with these bytes: the version line and the blank line after it.
const std::string kVersionLines = "Windows Registry Editor Version 5.00\n\n";

// A number is stored as the eight hexadecimal digits of its 32-bit two's complement form. 300 is
// 256 + 44, hence 0000012c, and -10 becomes 2^32 - 10, hence fffffff6.
TEST_F(StoreTest, NumbersKeepEveryThirtyTwoBitValue) {
  struct Case {
    int value;
    const char* line;
  };
  const Case cases[] = {
      {300, "\"n\"=dword:0000012c"}, {0, "\"n\"=dword:00000000"},       {-10, "\"n\"=dword:fffffff6"},
      {-1, "\"n\"=dword:ffffffff"},  {INT_MAX, "\"n\"=dword:7fffffff"}, {INT_MIN, "\"n\"=dword:80000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(app_.WriteProfileInt("Option", "n", c.value));
    // Each pass writes the same entry again, so the exact text also shows that a new value
    // replaces the old line instead of adding a second one.
    EXPECT_EQ(StoreText(), kVersionLines + kOptionHeader + "\n" + c.line + "\n\n");
    // The cast turns the returned bits back into a signed number, without which -1 would compare
    // as a large positive one. The fallback 5 is not among the cases, so it cannot hide a missing
    // entry.
    EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", "n", 5)), c.value);
  }
}

TEST_F(StoreTest, StringsAreQuotedWithTheirBackslashesAndQuotesEscaped) {
  struct Case {
    const char* value;
    const char* line;
  };
  // A trailing backslash must be doubled, or it would escape the closing quote. Tabs, brackets,
  // equals signs and UTF-8 bytes are stored as they are. The last literal is split before the e
  // because C++ would otherwise take that letter as a further digit of the \x9F escape.
  const Case cases[] = {
      {"300", "\"s\"=\"300\""},
      {"", "\"s\"=\"\""},
      {"C:\\Scans\\", "\"s\"=\"C:\\\\Scans\\\\\""},
      {"say \"cheese\"", "\"s\"=\"say \\\"cheese\\\"\""},
      {"\\\"", "\"s\"=\"\\\\\\\"\""},
      {"tab\there", "\"s\"=\"tab\there\""},
      {"Gr\xC3\xB6\xC3\x9F"
       "e ]=[",
       "\"s\"=\"Gr\xC3\xB6\xC3\x9F"
       "e ]=[\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(app_.WriteProfileString("Option", "s", c.value));
    EXPECT_EQ(StoreText(), kVersionLines + kOptionHeader + "\n" + c.line + "\n\n");
    EXPECT_EQ(app_.GetProfileString("Option", "s", "default"), c.value);
  }
  // Names are escaped the same way.
  ASSERT_TRUE(app_.WriteProfileString("Option", "a \"b\" \\c", "x"));
  // The entry "s" from the loop is still in the store, so this looks for one line instead of
  // comparing the whole text.
  EXPECT_NE(StoreText().find("\"a \\\"b\\\" \\\\c\"=\"x\""), std::string::npos) << StoreText();
  EXPECT_EQ(app_.GetProfileString("Option", "a \"b\" \\c"), "x");
}

TEST_F(StoreTest, AValueOfTheOtherKindReadsAsMissing) {
  ASSERT_TRUE(app_.WriteProfileString("Option", "text", "42"));
  ASSERT_TRUE(app_.WriteProfileInt("Option", "number", 42));
  // The text "42" is not converted to a number, so the caller's fallback comes back just as for an
  // absent entry.
  EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", "text", -10)), -10);
  EXPECT_EQ(app_.GetProfileString("Option", "number"), "");
  EXPECT_EQ(app_.GetProfileString("Option", "number", "default"), "default");
  // Missing altogether.
  EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", "none", 9)), 9);
  EXPECT_EQ(app_.GetProfileString("Option", "none"), "");
  EXPECT_EQ(app_.GetProfileString("Other", "text", "default"), "default");
}

TEST_F(StoreTest, WritesKeepOtherSectionsAndValues) {
  // The Other section lies beside the application's own key, not under it, and still has to
  // survive a write by this application.
  SetStoreText(kVersionLines +
               "[HKEY_CURRENT_USER\\Software\\Okrid-Velquin2\\Velquin\\Window]\n\"left\"=dword:00000010\n\n"
               "[HKEY_CURRENT_USER\\Software\\Okrid-Velquin2\\Other]\n\"name\"=\"kept\"\n\n" +
               kOptionHeader + "\n\"color\"=dword:00000001\n");
  ASSERT_TRUE(app_.WriteProfileString("Option", "resolution", "300"));
  // A write puts out the whole store with its sections sorted by full path. Window came first in
  // the input and is last here, because Other sorts before Velquin, and Option before Window.
  EXPECT_EQ(StoreText(), kVersionLines + "[HKEY_CURRENT_USER\\Software\\Okrid-Velquin2\\Other]\n\"name\"=\"kept\"\n\n" +
                             kOptionHeader + "\n\"color\"=dword:00000001\n\"resolution\"=\"300\"\n\n" +
                             "[HKEY_CURRENT_USER\\Software\\Okrid-Velquin2\\Velquin\\Window]\n"
                             "\"left\"=dword:00000010\n\n");
  // The stored digits 00000010 are hexadecimal, hence 16.
  EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Window", "left", 0)), 16);
}

TEST_F(StoreTest, UnreadableLinesAreDroppedByTheNextWrite) {
  // Three of these lines cannot be read: a string without its closing quote, a line that is no
  // entry, and a hex value, which is neither of the two supported kinds. The color line between
  // them is intact.
  SetOptionLines("\"black\"=\"1\n\"color\"=dword:00000001\ngarbage\n\"old\"=hex:01,02\n");
  ASSERT_TRUE(app_.WriteProfileInt("Option", "pagerange", 2));
  // A write rebuilds the file from the entries that could be read, so color stays and the other
  // three lines are gone for good.
  EXPECT_EQ(StoreText(),
            kVersionLines + kOptionHeader + "\n\"color\"=dword:00000001\n\"pagerange\"=dword:00000002\n\n");
}

TEST_F(StoreTest, SectionsMayNameSubKeys) {
  ASSERT_TRUE(app_.WriteProfileInt("Option\\Window", "left", 3));
  EXPECT_EQ(StoreText(), kVersionLines +
                             "[HKEY_CURRENT_USER\\Software\\Okrid-Velquin2\\Velquin\\Option\\Window]\n"
                             "\"left\"=dword:00000003\n\n");
  EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option\\Window", "left", 0)), 3);
  // A lookup in the parent section does not search its subkeys, so the fallback 0 comes back and
  // not 3.
  EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", "left", 0)), 0);
}

TEST_F(StoreTest, NullValueRemovesTheEntryAndNullEntryTheSection) {
  ASSERT_TRUE(app_.WriteProfileString("Option", "a", "1"));
  ASSERT_TRUE(app_.WriteProfileString("Option", "b", "2"));
  ASSERT_TRUE(app_.WriteProfileString("Keep", "c", "3"));
  // A null value deletes the entry, unlike an empty string, which is stored as a value.
  ASSERT_TRUE(app_.WriteProfileString("Option", "a", nullptr));
  EXPECT_EQ(app_.GetProfileString("Option", "a", "gone"), "gone");
  EXPECT_EQ(app_.GetProfileString("Option", "b"), "2");
  ASSERT_TRUE(app_.WriteProfileString("Option", nullptr, nullptr));
  EXPECT_EQ(app_.GetProfileString("Option", "b", "gone"), "gone");
  // The header of the removed section is gone as well, and the Keep section is untouched.
  EXPECT_EQ(StoreText(),
            kVersionLines + "[HKEY_CURRENT_USER\\Software\\Okrid-Velquin2\\Velquin\\Keep]\n\"c\"=\"3\"\n\n");
}

TEST_F(StoreTest, WritesThatTheTextFormCannotHoldChangeNothing) {
  ASSERT_TRUE(app_.WriteProfileString("Option", "resolution", "300"));
  const std::string before = StoreText();
  struct Case {
    const char* section;
    const char* entry;
    const char* value;
    // When set, the loop also tries a number and a read under the same names. It is false for the
    // first two cases, where the names are fine and a read would find the stored "300" instead of
    // the fallback.
    bool namesUnusable;  // a number cannot be written there either
  };
  const Case cases[] = {
      // A line break would end the line and start another value.
      {"Option", "resolution", "300\"\n\"black\"=dword:00000001", false},
      {"Option", "resolution", "300\r", false},
      {"Option", "black\n", "1", true},
      {"Option", "a/b", "1", true},
      {"Option", "", "1", true},
      {"Option]\n[Other", "black", "1", true},
      {"Option/Sub", "black", "1", true},
      {"Option\\", "black", "1", true},
      {"", "black", "1", true},
      {nullptr, "black", "1", true},
  };
  for (const Case& c : cases) {
    // The section is null in the last case, and building a std::string from a null pointer is
    // undefined, hence the substitute text.
    SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + " " + c.entry + " " + c.value);
    EXPECT_FALSE(app_.WriteProfileString(c.section, c.entry, c.value));
    if (c.namesUnusable) {
      EXPECT_FALSE(app_.WriteProfileInt(c.section, c.entry, 1));
      EXPECT_EQ(app_.GetProfileString(c.section, c.entry, "missing"), "missing");
    }
    // Comparing after each case, inside the loop, ties a changed store to the write that caused
    // it.
    EXPECT_EQ(StoreText(), before);
  }
  // For a string write a null entry removes the section. A number write has no such meaning and is
  // refused, so the Option section is still there below.
  EXPECT_FALSE(app_.WriteProfileInt("Option", nullptr, 1));
  // Nothing refused is left pending to be written later.
  ASSERT_TRUE(app_.WriteProfileInt("Option", "black", 0));
  // This good write puts out the whole store, so any refused value that had been kept in memory
  // would appear in this text.
  EXPECT_EQ(StoreText(), kVersionLines + kOptionHeader + "\n\"black\"=dword:00000000\n\"resolution\"=\"300\"\n\n");
  EXPECT_EQ(app_.GetProfileString("Option", "resolution"), "300");
}

TEST_F(StoreTest, AStoreThatCannotBeWrittenFailsAndKeepsNothing) {
  // The store's folder is taken by a file, so neither folder nor store can
  // be made (even by root).
  settings_test::WriteFile(folder_ / "Okrid-Velquin2", "not a folder");
  EXPECT_FALSE(app_.WriteProfileInt("Option", "black", 1));
  EXPECT_FALSE(app_.WriteProfileString("Option", "resolution", "300"));
  // A failed write must not linger in memory either, or the application would show a value that is
  // lost at its next start.
  EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", "black", -10)), -10);
  EXPECT_EQ(app_.GetProfileString("Option", "resolution"), "");
  // The file that blocks the way is neither replaced nor removed to make room for the folder.
  EXPECT_EQ(settings_test::ReadFile(folder_ / "Okrid-Velquin2"), "not a folder");
}

TEST_F(StoreTest, AWriteThatFailsHalfwayLeavesTheStoredValues) {
  ASSERT_TRUE(app_.WriteProfileString("Option", "resolution", "300"));
  ASSERT_TRUE(app_.WriteProfileString("Option", "compression", "BMP"));
  ASSERT_EQ(app_.GetProfileString("Option", "resolution"), "300");
  const std::string before = StoreText();
  // In a child whose files may not grow past the store's present size, as
  // on a full disk: the new store cannot be written out.
  EXPECT_EQ(settings_test::RunInChild([&] {
              // Going past the limit raises SIGXFSZ, which ends the process by default. With the
              // signal ignored the write fails with an error, and that error is what the store has
              // to handle.
              std::signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{before.size(), before.size()};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
              // A value twice as long as the present file cannot fit under the limit, whatever
              // else the store holds.
              const std::string longer(2 * before.size(), '6');
              // The first two writes must fail, one replacing an entry and one adding a new one.
              // The reads then show the old values. The last write does fit: "TIF" is as long as
              // "BMP", so the new file has exactly the size that the limit allows.
              return !app_.WriteProfileString("Option", "resolution", longer.c_str()) &&
                     !app_.WriteProfileString("Option", "black", longer.c_str()) &&
                     app_.GetProfileString("Option", "resolution") == "300" &&
                     app_.GetProfileString("Option", "black", "none") == "none" &&
                     app_.GetProfileString("Option", "compression") == "BMP" &&
                     // The next write that fits saves nothing of the failed ones.
                     app_.WriteProfileString("Option", "compression", "TIF") &&
                     app_.GetProfileString("Option", "resolution") == "300" &&
                     app_.GetProfileString("Option", "black", "none") == "none";
            }),
            0);
  // Seen from the parent, the file holds the child's one successful write and neither of the long
  // values.
  EXPECT_EQ(StoreText(), kVersionLines + kOptionHeader + "\n\"compression\"=\"TIF\"\n\"resolution\"=\"300\"\n\n");
}

TEST_F(StoreTest, RegistryEditorExportsAreRead) {
  // Both files must give the same values, so the expectations below do not depend on how a file
  // encodes its text or ends its lines.
  for (const char* file : {"regedit_export_utf16.reg", "utf8_bom_crlf.reg"}) {
    SCOPED_TRACE(file);
    SetStoreText(settings_test::ReadFile(std::string(VELQUIN_TEST_DATA "/") + file));
    EXPECT_EQ(app_.GetProfileString("Option", "resolution"), "Same resolution as source");
    EXPECT_EQ(app_.GetProfileString("Option", "colordepth"), "16 colors");
    EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", "pagerange", -10)), 1);
    EXPECT_EQ(static_cast<int>(app_.GetProfileInt("Option", "jpgquality", -10)), 90);
    // The escapes are undone on reading, and the text comes back as UTF-8 for both files.
    EXPECT_EQ(app_.GetProfileString("Paths", "last"),
              "C:\\Scans\\\"new\" Gr\xC3\xB6\xC3\x9F"
              "e");
  }
}

TEST_F(StoreTest, WithoutAUsableRegistryKeyOrNameThereIsNoStore) {
  struct Case {
    const char* appName;
    const char* registryKey;
  };
  // The first five cases spoil the registry key and the last three the application name, each
  // beside a usable partner. Both names become parts of the file's path and of the section
  // headers, where "..", a slash or a closing bracket would change the meaning.
  const Case cases[] = {
      {"Velquin", nullptr}, {"Velquin", ""}, {"Velquin", ".."}, {"Velquin", "a/b"},
      {"Velquin", "a\\b"},  {"..", "Okrid"}, {"", "Okrid"},     {"a]b", "Okrid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.appName) + " " + (c.registryKey ? c.registryKey : "(none)"));
    CWinApp app(c.appName);
    // For the null case SetRegistryKey is not called at all, which is a different state from
    // calling it with an empty key.
    if (c.registryKey) app.SetRegistryKey(c.registryKey);
    EXPECT_FALSE(app.WriteProfileInt("Option", "black", 1));
    EXPECT_FALSE(app.WriteProfileString("Option", "resolution", "300"));
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Option", "black", -10)), -10);
    EXPECT_EQ(app.GetProfileString("Option", "resolution", "none"), "none");
    // A refused write must not leave even an empty folder behind. The fixture's own application
    // object writes nothing in this test, so the folder stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
  }
}

TEST(ProfileStore, LivesInTheUsersConfigurationFolder) {
  const std::filesystem::path home = settings_test::MakeTempFolder();
  // The last case keeps a pointer into this string, so it has to live as long as the cases do.
  const std::string other = (home / "elsewhere").string();
  struct Case {
    const char* configHome;
    std::filesystem::path store;
  };
  const Case cases[] = {
      {nullptr, home / ".config" / "Okrid" / "Test.reg"},
      {"", home / ".config" / "Okrid" / "Test.reg"},
      // Relative folders are ignored, as the XDG rules say.
      {"relative/config", home / ".config" / "Okrid" / "Test.reg"},
      {other.c_str(), home / "elsewhere" / "Okrid" / "Test.reg"},
  };
  // HOME points into the temporary folder, so the cases that fall back to .config do not touch the
  // real user's files.
  const ScopedEnv homeEnv("HOME", home.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configHome ? c.configHome : "(unset)");
    const ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
    CWinApp app("Test");
    app.SetRegistryKey("Okrid");
    ASSERT_TRUE(app.WriteProfileInt("Option", "where", 1));
    EXPECT_EQ(settings_test::ReadFile(c.store),
              kVersionLines + "[HKEY_CURRENT_USER\\Software\\Okrid\\Test\\Option]\n\"where\"=dword:00000001\n\n");
    // The first three cases expect the same path. Without this removal a later one could pass on
    // the file that an earlier one left.
    std::filesystem::remove(c.store);
  }
  {
    // With neither variable set there is no folder to put the store in, so the write reports
    // failure instead of choosing some other place.
    const ScopedEnv noHome("HOME", nullptr);
    const ScopedEnv configHome("XDG_CONFIG_HOME", nullptr);
    CWinApp app("Test");
    app.SetRegistryKey("Okrid");
    EXPECT_FALSE(app.WriteProfileInt("Option", "where", 1));
  }
  std::filesystem::remove_all(home);
}

}  // namespace
