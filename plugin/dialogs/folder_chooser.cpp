/*
 * Asks the user for a folder with the system's folder browser. Browse turns the optional root
 * folder into a shell item, shows the browser and stores the chosen path; meanwhile the browser
 * calls OnBrowserEvent, which reads the initial folder from the chooser passed along as the
 * callback's data.
 */
#include "plugin/dialogs/folder_chooser.h"

#include "platform/win32/folder_browser.h"

namespace {

constexpr char kDefaultTitle[] = "Please Select the folder that contains all the PDF file";
// What the browser shows above the tree when the chooser's title is empty.
constexpr char kEmptyTitleText[] = "Open";

// Selects the initial folder once the browser is up; takes no other
// notification. Answers 0 always.
int OnBrowserEvent(HWND browser, UINT message, LPARAM, LPARAM data) {
  const auto* chooser = reinterpret_cast<const FolderChooser*>(data);
  // The selection can only be set once the browser reports that it is ready. TRUE says that the
  // last argument is a path text, not an item list.
  if (message == BFFM_INITIALIZED && !chooser->initialFolder.empty())
    ::SendMessage(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(chooser->initialFolder.c_str()));
  return 0;
}

}  // namespace

FolderChooser::FolderChooser() : title(kDefaultTitle) {}

bool FolderChooser::Browse() {
  // Cleared first, so that path is empty whenever Browse returns false.
  path.clear();
  LPITEMIDLIST root = nullptr;
  if (!rootFolder.empty() && ::SHParseDisplayName(rootFolder.c_str(), &root) != S_OK) return false;

  char displayName[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = nullptr;
  info.pidlRoot = root;
  info.pszDisplayName = displayName;
  info.lpszTitle = title.empty() ? kEmptyTitleText : title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
  info.lpfn = OnBrowserEvent;
  info.lParam = reinterpret_cast<LPARAM>(this);
  LPITEMIDLIST chosen = ::SHBrowseForFolderA(&info);
  ::ILFree(root);
  if (!chosen) return false;

  imageIndex = info.iImage;
  char chosenPath[MAX_PATH] = {};
  const BOOL converted = ::SHGetPathFromIDListA(chosen, chosenPath);
  ::ILFree(chosen);
  if (!converted) return false;
  path = chosenPath;
  return true;
}
