// What the profile store does with what it finds at its path besides a store
// of its own: a FIFO or a folder, a file far larger than a store, a lock
// that is no file; and that a large store is not read again for every value
// while another process's write is still seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace {

using settings_test::kOptionHeader;
using settings_test::StoreTest;

const std::string kVersionLines = "Windows Registry Editor Version 5.00\n\n";
constexpr size_t kStoreBound = 1 << 20;
// A child that waits this long on the store counts as blocked for ever.
constexpr unsigned kBlockedSeconds = 20;

// Bytes this process has read through read() and its kin so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class StoreRobustness : public StoreTest {
 protected:
  // Runs work in a child whose standard error goes to a file and which is
  // killed if it waits too long; the child's result (see RunInChild).
  int RunWatched(const std::function<bool()>& work) {
    const std::string errors = (folder_ / "stderr").string();
    const int result = settings_test::RunInChild([&] {
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return false;
      ::alarm(kBlockedSeconds);
      return work();
    });
    childErrors_ = settings_test::ReadFile(errors);
    return result;
  }
  // The store's reads give the defaults and its writes fail.
  bool ReadsDefaultsAndRefusesWrites() {
    return app_.GetProfileString("Option", "resolution", "none") == "none" &&
           app_.GetProfileInt("Option", "black", -3) == static_cast<UINT>(-3) &&
           app_.GetProfileString("Option", "resolution", "none") == "none" &&
           !app_.WriteProfileString("Option", "resolution", "200");
  }
  std::string childErrors_;
};

TEST_F(StoreRobustness, WhatIsNoRegularFileIsNeitherWaitedOnNorReplaced) {
  const struct {
    const char* what;
    std::function<bool(const std::filesystem::path&)> make;
    std::function<bool(const struct stat&)> stillThere;
  } cases[] = {
      {"a FIFO", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
       [](const struct stat& s) { return S_ISFIFO(s.st_mode); }},
      {"a folder", [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); },
       [](const struct stat& s) { return S_ISDIR(s.st_mode); }},
  };
  std::filesystem::create_directories(StorePath().parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make(StorePath()));
    EXPECT_EQ(RunWatched([&] { return ReadsDefaultsAndRefusesWrites(); }), 0) << "blocked or not refused";
    EXPECT_EQ(Count(childErrors_, "is not a regular file; it is not read, and the defaults apply."), 1u)
        << childErrors_;
    EXPECT_NE(childErrors_.find(StorePath().string()), std::string::npos) << childErrors_;
    struct stat status;
    ASSERT_EQ(::lstat(StorePath().c_str(), &status), 0);
    EXPECT_TRUE(c.stillThere(status));
    std::filesystem::remove(StorePath());
  }
}

TEST_F(StoreRobustness, AFileOverTheBoundReadsAsEmptyAndIsKept) {
  const std::string value = "\"resolution\"=\"300\"\n";
  auto storeOf = [&](size_t bytes) {
    std::string text = kVersionLines + kOptionHeader + "\n" + value;
    while (text.size() < bytes) text += std::string(std::min<size_t>(79, bytes - text.size() - 1), ';') + "\n";
    return text;
  };
  const std::string atTheBound = storeOf(kStoreBound);
  ASSERT_EQ(atTheBound.size(), kStoreBound);
  SetStoreText(atTheBound);
  EXPECT_EQ(app_.GetProfileString("Option", "resolution"), "300");

  const std::string over = storeOf(kStoreBound + 1);
  SetStoreText(over);
  EXPECT_EQ(RunWatched([&] { return ReadsDefaultsAndRefusesWrites(); }), 0);
  EXPECT_EQ(Count(childErrors_, "is larger than 1048576 bytes; it is not read, and the defaults apply."), 1u)
      << childErrors_;
  EXPECT_TRUE(StoreText() == over) << "the store was replaced";
}

TEST_F(StoreRobustness, ALockThatIsNoFileFailsTheWriteAtOnce) {
  ASSERT_TRUE(app_.WriteProfileString("Option", "resolution", "300"));
  const std::string before = StoreText();
  const std::filesystem::path lock = StorePath().string() + ".lock";
  ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
  EXPECT_EQ(RunWatched([&] {
              return !app_.WriteProfileString("Option", "resolution", "200") &&
                     app_.GetProfileString("Option", "resolution") == "300";
            }),
            0);
  EXPECT_EQ(StoreText(), before);
}

TEST_F(StoreRobustness, ALargeStoreIsReadAgainOnlyWhenItChanges) {
  // A store of many values, about 900 kB, as a program other than this one
  // might leave.
  std::string text = kVersionLines + kOptionHeader + "\n\"resolution\"=\"300\"\n";
  for (int i = 0; text.size() < 900 * 1024; ++i)
    text += "\"v" + std::to_string(i) + "\"=\"" + std::string(40, 'x') + "\"\n";
  SetStoreText(text);
  // A store changed within the last two seconds is read for every value.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  ASSERT_EQ(app_.GetProfileString("Option", "resolution"), "300");

  const long long before = BytesRead();
  for (int i = 0; i < 8; ++i) ASSERT_EQ(app_.GetProfileString("Option", "resolution"), "300");
  EXPECT_LT(BytesRead() - before, 64 * 1024) << "the store was read again for each value";

  // Another process's write is seen.
  ASSERT_EQ(settings_test::RunInChild([&] { return app_.WriteProfileString("Option", "resolution", "600"); }), 0);
  EXPECT_EQ(app_.GetProfileString("Option", "resolution"), "600");
  // So is a change in place that keeps the file's size and modification time.
  std::string changed = settings_test::ReadFile(StorePath());
  const size_t at = changed.find("\"600\"");
  ASSERT_NE(at, std::string::npos);
  changed.replace(at, 5, "\"700\"");
  struct stat status;
  ASSERT_EQ(::stat(StorePath().c_str(), &status), 0);
  {
    std::fstream in(StorePath(), std::ios::in | std::ios::out | std::ios::binary);
    in.write(changed.data(), static_cast<std::streamsize>(changed.size()));
  }
  const timespec times[2] = {status.st_atim, status.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, StorePath().c_str(), times, 0), 0);
  EXPECT_EQ(app_.GetProfileString("Option", "resolution"), "700");
}

}  // namespace
