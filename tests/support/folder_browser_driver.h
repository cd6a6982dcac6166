// Folder browsers answered in place of the user, and the folders to answer
// them with. Header only: whoever includes it links the Win32 layer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/folder_browser.h"

namespace velquin_test {

// While it lives, answers every folder browser with what `answer` gives for
// the browser's view (a folder path, or nullopt for Cancel) and records each
// view; then puts the earlier hook back. Never raises.
class FolderBrowserDriver {
 public:
  using Answer = std::function<std::optional<std::string>(const win32::FolderBrowserView&)>;

  explicit FolderBrowserDriver(Answer answer)
      : previous_(win32::SetFolderBrowserAnswerHook([this, answer = std::move(answer)](const auto& view) {
          views.push_back(view);
          return answer(view);
        })) {}
  ~FolderBrowserDriver() { win32::SetFolderBrowserAnswerHook(std::move(previous_)); }
  FolderBrowserDriver(const FolderBrowserDriver&) = delete;
  FolderBrowserDriver& operator=(const FolderBrowserDriver&) = delete;

  // Answers every browser with the same folder, or Cancel.
  static Answer Always(std::optional<std::string> folder) {
    return [folder = std::move(folder)](const win32::FolderBrowserView&) { return folder; };
  }

  std::vector<win32::FolderBrowserView> views;

 private:
  win32::FolderBrowserAnswerHook previous_;
};

// Makes a folder below `base` whose path is exactly `length` characters,
// through nested folders of at most 200 characters each (a folder's name is
// at most 255). Throws when `base` is too long for it.
inline std::string MakeFolderOfLength(const std::string& base, size_t length) {
  constexpr size_t kPartChars = 200;
  if (length < base.size() + 2) throw std::invalid_argument("no room for a folder below the base");
  std::string path = base;
  while (path.size() < length) {
    // Leave at least two characters ("/x") for the last part.
    size_t part = std::min(kPartChars, length - path.size() - 1);
    if (length - path.size() - 1 - part == 1) --part;
    path += "/" + std::string(part, 'd');
  }
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace velquin_test
