// The folder chooser: the user picks a file-system folder in the system's
// folder browser, shown modally without an owner (the active window owns
// it), and gets back its full path.
//
// The caller sets title (and, when wanted, rootFolder and initialFolder),
// calls Browse and, when it returns true, reads path and imageIndex.
//
// User-interface thread only. Nothing here raises.
#pragma once

#include <string>

class FolderChooser {
 public:
  FolderChooser();

  // Shows the browser and waits for the user. True, with path and
  // imageIndex filled, when the user chose a folder whose path fits the
  // system's path buffer. False, showing no message, when the user
  // cancelled, when rootFolder is set but is not a folder that can be parsed
  // (nothing is shown then), or when the chosen folder's path does not fit;
  // path is empty after false, and imageIndex is unchanged after Cancel.
  bool Browse();

  // Out: the chosen folder's full path.
  std::string path;
  // In: when not empty, the browser shows only this folder and what lies
  // below it.
  std::string rootFolder;
  // In: when not empty, the folder selected when the browser opens.
  std::string initialFolder;
  // In: the instruction shown above the tree; when empty, "Open" is shown.
  std::string title;
  // Out: the index of the chosen folder's icon in the system's icon list.
  int imageIndex = 0;
};
