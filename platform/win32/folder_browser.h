// The shell's folder browser: a modal dialog with an instruction text above
// a tree of the file system's folders (no files), OK and Cancel, and the
// shell items that name folders in and out of it.
//
// A shell item holds one folder's absolute path, cleaned: no "." or ".."
// parts, no doubled or trailing '/'. Items come from SHParseDisplayName and
// SHBrowseForFolderA, live in the process's table until ILFree, and an item
// that is not live is refused wherever one is taken.
//
// The browser is a real Qt dialog. Its tree starts at the root item, shown
// as the tree's one top folder, or at the file system root "/" when there is
// none; OK is enabled only while a folder is selected. Without an owner the
// active window owns it. Headless (win32::IsHeadless()) with no answer hook,
// nobody can answer it: it is cancelled at once, without being shown or
// calling its callback, as the other common dialogs are.
//
// User-interface thread only. Nothing here raises.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "windows_types.h"

// Browser flags. The tree shows file-system folders only, so both are what
// the browser does anyway.
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;

// The callback's message: the browser is up.
constexpr UINT BFFM_INITIALIZED = 1;
// The message to the browser (WM_USER + 102) that selects a folder: wParam
// TRUE, lParam the folder's path text.
constexpr UINT BFFM_SETSELECTIONA = 0x0400 + 102;

struct ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

// Called on the browser's events with the browser's window, the message, the
// message's value (0 for BFFM_INITIALIZED) and the caller's data.
typedef int (*BFFCALLBACK)(HWND browser, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOA {
  HWND hwndOwner;          // null: the active window
  LPCITEMIDLIST pidlRoot;  // null: the file system root
  LPSTR pszDisplayName;    // out: the chosen folder's name, MAX_PATH characters; may be null
  LPCSTR lpszTitle;        // the instruction above the tree, shown as given; null shows none
  UINT ulFlags;            // BIF_ flags
  BFFCALLBACK lpfn;        // may be null
  LPARAM lParam;           // the callback's data
  int iImage;              // out: the chosen folder's icon index
};

// Parses a folder's path into a new item (free it with ILFree). Fails with a
// non-zero result and *item null for a path that is null, relative, MAX_PATH
// characters or longer, or not an existing folder (a symbolic link to a
// folder counts as one).
HRESULT SHParseDisplayName(LPCSTR path, LPITEMIDLIST* item);

// Shows the browser modally and waits for the user. The callback, when
// given, receives BFFM_INITIALIZED once the browser is up. OK gives a new
// item for the selected folder (free it with ILFree) and fills
// pszDisplayName with the folder's name ("/" for the file system root) and
// iImage with its icon index (win32::kFolderIconIndex). Cancel, a null info,
// or a root that is not live or no longer a folder give null and fill
// nothing; such a root shows nothing.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);

// Writes an item's path into a buffer of MAX_PATH characters. FALSE, with an
// empty text in the buffer, when the path and its terminator do not fit or
// the item is not live; FALSE for a null buffer.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST item, LPSTR path);

// Ends an item. Null, or an item that is not live, is ignored.
void ILFree(LPITEMIDLIST item);

// Sends a message to a window and returns its answer. A browser that is up
// takes BFFM_SETSELECTIONA with wParam TRUE: it selects the folder of the
// path in lParam, expanding the tree to it and scrolling it into view, and
// answers TRUE; a path that is not an existing folder under the browser's
// root changes nothing and answers FALSE. The selection by item (wParam
// FALSE) is not offered: it does nothing and answers 0, as every other
// message does, and any message to a window that is not a browser.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace win32 {

// The layer's icon list has two entries: 0 a file, 1 a folder. The browser
// shows folders only (the file system root is a folder too), so the icon it
// gives is always the folder's.
constexpr int kFolderIconIndex = 1;

// What a browser shows once it is up: the instruction text above the tree,
// the tree's root folder, and the selected folder ("" for none).
struct FolderBrowserView {
  std::string title;
  std::string root;
  std::string selected;
};

using FolderBrowserAnswerHook = std::function<std::optional<std::string>(const FolderBrowserView& view)>;

// Installs a hook that answers every folder browser of the process in place
// of the user (one for all modules: the layer is one shared library). The
// browser is still made and shown and its callback told it is up; then the
// hook's answer goes through the dialog as a user's would: a folder path is
// selected in the tree and OK pressed, nullopt presses Cancel, and so does a
// path that is not an existing folder under the root. An empty hook removes
// it. Returns the previous hook.
FolderBrowserAnswerHook SetFolderBrowserAnswerHook(FolderBrowserAnswerHook hook);

}  // namespace win32
