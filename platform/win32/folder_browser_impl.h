// The shell items of the folder browser, private to platform/win32.
#pragma once

#include <string>

// One folder: its absolute path, cleaned (no "." or ".." parts, no doubled
// or trailing '/'). Owned by the process's table of shell items.
struct ITEMIDLIST {
  std::string path;
};
