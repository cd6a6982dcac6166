// Files: POSIX regular files opened through handles of the process's handle
// table, with the Windows calls' results and sharing rules. Paths are used
// as given ('/' separates folders); only regular files open, so a name that
// turns out to be a folder, a pipe or a device is refused, never waited on.
// Every call never raises; a failure sets the last error (last_error.h).
#pragma once

#include "handle.h"
#include "last_error.h"
#include "windows_types.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

// Only null is accepted for these.
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Opens or creates a file. `access`: GENERIC_READ and/or GENERIC_WRITE.
// `shareMode`: what other handles of this process may do with the file
// while this one is open (0: nothing; FILE_SHARE_READ: read); an open that
// conflicts with another handle's sharing fails with ERROR_SHARING_VIOLATION
// and leaves the file untouched. New files get mode 0666 less the umask.
// INVALID_HANDLE_VALUE on failure.
HANDLE CreateFile(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD creation,
                  DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to `count` bytes; fewer only at the end of the file (TRUE with
// *bytesRead 0 there). FALSE on an error or a handle not opened for reading.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* bytesRead, LPOVERLAPPED overlapped);

// Writes all `count` bytes, or FALSE (*bytesWritten: what was written).
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten, LPOVERLAPPED overlapped);

// Moves the file position by a signed distance from FILE_BEGIN, FILE_CURRENT
// or FILE_END; with `distanceHigh` the distance is its 64-bit composition and
// the high half of the new position is stored back there. Returns the low
// half of the new position, or INVALID_SET_FILE_POINTER on failure: a
// position before the start (ERROR_NEGATIVE_SEEK), or one beyond 32 bits
// without `distanceHigh`. A position whose low half is 0xFFFFFFFF succeeds
// with the last error ERROR_SUCCESS.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);

// Removes a file (not a folder); FALSE when it cannot be removed.
BOOL DeleteFile(LPCSTR path);
