// Files through handles: creation dispositions, reads and writes, the file
// pointer, sharing between handles, and what is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/file.h"

namespace {

// Runs the Win32 file calls against real files in a temporary directory that each test gets for
// itself. Tests open handles through one helper with fixed attributes, and prepare or inspect the
// files with standard streams, so what the handle calls did is checked by other means. Failures
// are told by the returned value first and then by GetLastError, which has to be read before
// another call can change it. Handles are closed within the test, before the directory is removed.
class File : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array, not a pointer to a literal: mkdtemp writes the name it chose over the X's in
    // place.
    char pattern[] = "/tmp/velquin-file-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A file that cannot be opened also reads as an empty string, so a caller that must tell missing
  // from empty has to check existence separately.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Replaces what the file held. The temporary stream is destroyed at the end of the statement, so
  // the text is flushed and closed before the next call opens the file.
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  static HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD creation) {
    return CreateFile(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                      nullptr);
  }

  std::string dir_;
};

}  // namespace

TEST_F(File, WritesAndReadsBack) {
  HANDLE out = Open(Path("a.bin"), GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(out, "hello world", 11, &written, nullptr));
  EXPECT_EQ(written, 11u);
  EXPECT_TRUE(CloseHandle(out));
  EXPECT_EQ(Contents(Path("a.bin")), "hello world");

  HANDLE in = Open(Path("a.bin"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  char buffer[32] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(in, buffer, 5, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "hello");
  // The pointer stands at 5 after the first read, so 32 bytes are asked for and the 6 that remain
  // are given. The end shows only in the count: the next read succeeds too, with 0.
  EXPECT_TRUE(ReadFile(in, buffer, sizeof buffer, &read, nullptr)) << "a short read at the end succeeds";
  EXPECT_EQ(std::string(buffer, read), " world");
  EXPECT_TRUE(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u) << "at the end of the file";
  EXPECT_FALSE(WriteFile(in, "x", 1, &written, nullptr)) << "not opened for writing";
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(in));
  EXPECT_FALSE(CloseHandle(in)) << "closed already";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadFile(in, buffer, 1, &read, nullptr));
}

TEST_F(File, CreationDispositions) {
  Put(Path("old"), "old contents");
  struct Case {
    const char* name;
    DWORD creation;
    bool fileThere;
    bool opens;
    const char* contentsAfter;  // null: no file
    // Checked on success as well: an open that found a file may report ERROR_ALREADY_EXISTS, and
    // the others must reset the error. The refused CREATE_NEW row leaves ERROR_FILE_EXISTS just
    // before a row that expects ERROR_SUCCESS.
    DWORD lastError;
  };
  const Case cases[] = {
      {"create always replaces", CREATE_ALWAYS, true, true, "", ERROR_ALREADY_EXISTS},
      {"create always makes", CREATE_ALWAYS, false, true, "", ERROR_SUCCESS},
      {"create new refuses", CREATE_NEW, true, false, "old contents", ERROR_FILE_EXISTS},
      {"create new makes", CREATE_NEW, false, true, "", ERROR_SUCCESS},
      {"open existing keeps", OPEN_EXISTING, true, true, "old contents", ERROR_SUCCESS},
      {"open existing needs the file", OPEN_EXISTING, false, false, nullptr, ERROR_FILE_NOT_FOUND},
      {"open always keeps", OPEN_ALWAYS, true, true, "old contents", ERROR_ALREADY_EXISTS},
      {"open always makes", OPEN_ALWAYS, false, true, "", ERROR_SUCCESS},
      {"truncate existing empties", TRUNCATE_EXISTING, true, true, "", ERROR_SUCCESS},
      {"truncate existing needs the file", TRUNCATE_EXISTING, false, false, nullptr, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    std::string path = Path("case");
    // Every row uses the same path, so the file left by the row before must go first, or
    // `fileThere` would not hold.
    std::filesystem::remove(path);
    if (c.fileThere) Put(path, "old contents");
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, c.creation);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name;
    // Read before CloseHandle, which could set an error of its own.
    EXPECT_EQ(GetLastError(), c.lastError) << c.name;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(std::filesystem::exists(path), c.contentsAfter != nullptr) << c.name;
    if (c.contentsAfter) {
      EXPECT_EQ(Contents(path), c.contentsAfter) << c.name;
    }
  }
}

TEST_F(File, SharingBetweenHandles) {
  Put(Path("shared"), "data");
  // A writer that shares nothing keeps everyone out, and is not truncated
  // by a refused CREATE_ALWAYS.
  HANDLE writer = Open(Path("shared"), GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // The newcomer is willing to share everything; it is the share mode of the handle already open,
  // 0, that refuses it.
  EXPECT_EQ(Open(Path("shared"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Open(Path("shared"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Contents(Path("shared")), "data");
  CloseHandle(writer);

  // Readers that share reading may be many; a writer then has to wait.
  HANDLE first = Open(Path("shared"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  HANDLE second = Open(Path("shared"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  // Here the newcomer would share reading, but the open readers did not allow writing. Sharing is
  // checked both ways: the next open asks only to read, and fails on its own share mode.
  EXPECT_EQ(Open(Path("shared"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(Path("shared"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE)
      << "a reader that shares nothing cannot join other readers";
  CloseHandle(first);
  CloseHandle(second);
  // Shares nothing, so it can succeed only if closing the two readers released both of their
  // claims.
  HANDLE again = Open(Path("shared"), GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST_F(File, SetFilePointerMovesAndRefusesBadPositions) {
  Put(Path("f"), "0123456789");
  HANDLE h = Open(Path("f"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // In a file of 10 bytes the moves give 4, then 4 + 2 = 6, then 10 - 3 = 7. Reading one byte
  // there gives '7' and leaves the pointer at 8.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 6u);
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  char c = 0;
  DWORD read = 0;
  ReadFile(h, &c, 1, &read, nullptr);
  EXPECT_EQ(c, '7');
  // 8 - 20 would be -12. The move by 0 that follows only asks for the position, and finds it still
  // 8.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 8u) << "a refused move leaves the position";
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER) << "no such method";

  // Past the file's end is allowed; past 32 bits only with the high half.
  LONG high = 1;
  // The high half makes this position 2^32 + 5: the low half is returned and the high half is
  // written back through the pointer.
  EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_BEGIN), 0x7FFFFFFFu);
  EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_CURRENT), 0xFFFFFFFEu);
  // The two moves before reach 2^31 - 1 and then 2^32 - 2, the latter still below the failure
  // value. One more step needs more than 32 bits, and there is no high half to return them in.
  EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  high = 0;
  // With a high half given, -1 is just the low 32 bits, all set, and not a step backwards. The
  // result equals INVALID_SET_FILE_POINTER, so success has to clear the error left by the failed
  // move above.
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), 0xFFFFFFFFu) << "position 2^32 - 1 ...";
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "... is told from a failure by the last error";
  CloseHandle(h);
}

TEST_F(File, OnlyRegularFilesOpen) {
  std::filesystem::create_directory(Path("folder"));
  EXPECT_EQ(Open(Path("folder"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // Would block for ever in open(2) without a writer; refused at once.
  EXPECT_EQ(Open(Path("pipe"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open("", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFile(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(Path("x"), 0, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE) << "no access asked";
  EXPECT_EQ(Open(Path("x"), GENERIC_READ, 0, 99), INVALID_HANDLE_VALUE);
  // A missing directory on the way is reported like a missing file, even for a disposition that
  // creates.
  EXPECT_EQ(Open(Path("missing/x"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(File, NewFilesFollowTheUmask) {
  mode_t old = umask(027);
  HANDLE h = Open(Path("new"), GENERIC_WRITE, 0, CREATE_NEW);
  // The umask belongs to the whole process, so it is put back before the assertion, which may
  // leave the test early.
  umask(old);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  struct stat st {};
  ASSERT_EQ(stat(Path("new").c_str(), &st), 0);
  // Permissions of 0666 less the mask 027 give 0640; the 0777 drops the file type bits that
  // st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(File, DeleteFileRemovesFilesOnly) {
  Put(Path("gone"), "x");
  EXPECT_TRUE(DeleteFile(Path("gone").c_str()));
  EXPECT_FALSE(std::filesystem::exists(Path("gone")));
  EXPECT_FALSE(DeleteFile(Path("gone").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::filesystem::create_directory(Path("folder"));
  // A directory is refused even when empty, and must still be there afterwards.
  EXPECT_FALSE(DeleteFile(Path("folder").c_str()));
  EXPECT_TRUE(std::filesystem::exists(Path("folder")));
}

TEST_F(File, BadArgumentsAreRefused) {
  HANDLE h = Open(Path("f"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[4];
  DWORD n = 0;
  // The file is empty, and a read at the end of a file succeeds with 0 bytes, so a refusal here
  // must come from checking the arguments. The count is required because no overlapped structure
  // is passed.
  EXPECT_FALSE(ReadFile(h, buffer, 4, nullptr, nullptr));
  EXPECT_FALSE(ReadFile(h, nullptr, 4, &n, nullptr));
  EXPECT_FALSE(WriteFile(h, buffer, 4, nullptr, nullptr));
  // Both INVALID_HANDLE_VALUE and null have to be recognised as no handle, whichever call gets
  // them.
  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, buffer, 4, &n, nullptr));
  EXPECT_FALSE(WriteFile(nullptr, buffer, 4, &n, nullptr));
  EXPECT_EQ(SetFilePointer(INVALID_HANDLE_VALUE, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  CloseHandle(h);
}
