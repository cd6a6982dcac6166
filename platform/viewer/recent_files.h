// The files last opened from the viewer's windows, newest first, kept in
// the viewer's own settings file (win32/application_settings.h, apart from
// any plug-in's store), so that every window and the next run see them.
// Nothing here raises.
#pragma once

#include <string>
#include <vector>

namespace viewer {

// How many files the list keeps.
constexpr size_t kMaxRecentFiles = 10;

// The list as kept now (empty without a settings file).
std::vector<std::string> RecentFiles();
// Puts a file (an absolute path) first, once, dropping the oldest beyond
// kMaxRecentFiles; takes one off the list. False when the settings cannot
// be written.
bool AddRecentFile(const std::string& path);
bool RemoveRecentFile(const std::string& path);

}  // namespace viewer
