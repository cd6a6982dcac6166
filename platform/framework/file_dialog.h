// The framework's common Open and Save As dialogs, on Qt's file dialog.
//
// The filter is the framework's form: description and pattern pairs
// separated by a bar and ended by two bars, "TIFF Files (*.tif)|*.tif|All
// Files (*.*)|*.*||"; several patterns of one pair are separated by ';'.
// A default extension (without its point) is added to a chosen file name
// that has no extension of its own, as the Windows dialog does.
//
// With OFN_ALLOWMULTISELECT an Open dialog takes several files of one
// folder. Their names must fit the selection buffer, which holds the folder
// and every name, each with its terminator, and a closing terminator (one
// file: its path, two terminators); a selection that does not fit fails, as
// the Windows dialog reports a buffer too small, and DoModal returns
// IDCANCEL.
//
// A dialog starts in the folder of the file last chosen in a common dialog
// of this program (win32/common_dialog_folder.h), or in the current folder
// when there is none; its file name field starts with the initial file name
// only (empty when none is given). A dialog left with OK keeps the folder of
// its first chosen file for the next one.
//
// DoModal asks the file-dialog answer hook first (dialog_automation.h):
// when one is installed its answer is the user's. Without a hook, headless
// (the offscreen platform) nobody can answer and the dialog is answered
// Cancel; on a screen a real modal Qt file dialog asks the user, with the
// overwrite question when OFN_OVERWRITEPROMPT is set. User-interface thread
// only. Nothing here raises.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/message_box.h"
#include "platform/win32/windows_types.h"

// Options of the common file dialogs (the only ones the system uses).
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;

// The selection buffer a dialog has unless its owner gives it another: one
// path of the platform's length.
constexpr DWORD kDefaultFileBufferChars = 260;

class CFileDialog {
 public:
  // openFileDialog TRUE: an Open dialog, FALSE: a Save As dialog. Null
  // texts are empty ones; parent null: the active window owns the dialog.
  CFileDialog(BOOL openFileDialog, LPCSTR defaultExt = nullptr, LPCSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr, HWND parent = nullptr);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // The characters of the selection buffer of a multiple selection,
  // terminators included (at least 2).
  void SetFileBufferChars(DWORD chars) { fileBufferChars_ = chars < 2 ? 2 : chars; }

  // IDOK with the chosen files, or IDCANCEL (there are then none).
  virtual INT_PTR DoModal();

  // The full path of the (first) chosen file, with the default extension
  // added where the name had none; empty before an IDOK.
  std::string GetPathName() const { return pathNames_.empty() ? std::string() : pathNames_.front(); }
  // The full paths of every chosen file, in the dialog's order.
  const std::vector<std::string>& GetPathNames() const { return pathNames_; }

  // What the dialog was made with, for the answer hook.
  bool IsOpenDialog() const { return openFileDialog_; }
  const std::string& DefaultExtension() const { return defaultExt_; }
  const std::string& InitialFileName() const { return fileName_; }
  const std::string& Filter() const { return filter_; }
  DWORD Flags() const { return flags_; }
  // The folder the dialog starts in, fixed when DoModal begins; empty: the
  // current folder.
  const std::string& InitialFolder() const { return initialFolder_; }

 private:
  // The chosen name with the default extension added where it has none.
  std::string WithDefaultExtension(const std::string& chosen) const;
  // Whether the chosen files are a selection the dialog gives back.
  bool Acceptable(const std::vector<std::string>& chosen) const;

  bool openFileDialog_;
  std::string defaultExt_;
  std::string fileName_;
  DWORD flags_;
  std::string filter_;
  std::string initialFolder_;
  HWND parent_;
  DWORD fileBufferChars_ = kDefaultFileBufferChars;
  std::vector<std::string> pathNames_;
};
