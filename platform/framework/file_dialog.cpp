/*
 * Runs an Open or Save As choice and turns the answer into the paths the caller reads afterwards.
 * DoModal takes its answer from the installed hook or from a Qt dialog, and both kinds pass the
 * same check and the same extension step. The path list is cleared first and filled only after the
 * check, so a cancelled run leaves it empty and the remembered folder unchanged.
 */
#include "platform/framework/file_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "platform/framework/dialog_automation_impl.h"
#include "platform/win32/common_dialog_folder.h"

namespace {

std::string TextOrEmpty(LPCSTR text) { return text ? std::string(text) : std::string(); }

// The folder part of a path, without its last separator.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "*.*" means every file on Windows; here a name need not have a point.
QString QtPattern(const std::string& pattern) {
  return pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern);
}

// The framework's "desc|pattern|...||" as Qt's name filters, "desc
// (pattern ...)": a description that shows its patterns already in
// parentheses loses them, so each filter shows them once, in Qt's form.
QStringList QtNameFilters(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  // Takes two parts at a time. "TIFF Files (*.tif)|*.tif||" splits into the pair and two empty
  // parts, so the loop stops at i = 2; a description without a pattern part after it is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;  // the closing "||"
    QString description = parts[i].trimmed();
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
    // A description that is nothing but a parenthesis (open is 0) stays, as cutting it would leave
    // no text.
    if (open > 0 && description.endsWith(QLatin1Char(')'))) description = description.left(open).trimmed();
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      patterns << QtPattern(pattern.trimmed().toStdString());
    filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         HWND parent)
    : openFileDialog_(openFileDialog != FALSE),
      defaultExt_(TextOrEmpty(defaultExt)),
      fileName_(TextOrEmpty(fileName)),
      flags_(flags),
      filter_(TextOrEmpty(filter)),
      parent_(parent) {}

std::string CFileDialog::WithDefaultExtension(const std::string& chosen) const {
  const size_t slash = chosen.rfind('/');
  // The search for a point starts after the last separator, so a point in a folder name does not
  // count: with "tif", "/a.b/scan" becomes "/a.b/scan.tif".
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (defaultExt_.empty() || chosen.find('.', nameStart) != std::string::npos) return chosen;
  return chosen + "." + defaultExt_;
}

bool CFileDialog::Acceptable(const std::vector<std::string>& chosen) const {
  if (chosen.empty()) return false;
  for (const std::string& path : chosen)
    if (path.empty()) return false;
  // The buffer size limits multiple selections only; a single selection of any length passes.
  if (!(flags_ & OFN_ALLOWMULTISELECT)) return chosen.size() == 1;
  // The buffer holds one file's path, or the folder and each name, every
  // text with its terminator, and a closing terminator.
  size_t needed = 1;
  const std::string folder = FolderOf(chosen.front());
  const bool oneFolder =
      std::all_of(chosen.begin(), chosen.end(), [&](const std::string& path) { return FolderOf(path) == folder; });
  // Paths from different folders cannot share one folder entry, so each is counted whole.
  if (chosen.size() == 1 || !oneFolder) {
    for (const std::string& path : chosen) needed += path.size() + 1;
  } else {
    needed += folder.size() + 1;
    // "/a/b.tif" and "/a/c.tif" need 1 + 3 for the folder + 6 + 6 = 16 characters.
    for (const std::string& path : chosen) needed += path.size() - folder.size();  // "/name" for "name" and its end
  }
  return needed <= fileBufferChars_;
}

INT_PTR CFileDialog::DoModal() {
  pathNames_.clear();
  // Set before the hook is asked, because the hook may read InitialFolder().
  initialFolder_ = win32::CommonDialogStartFolder();
  framework::FileDialogAnswer answer;
  if (!framework::AnswerFileDialog(*this, &answer)) {
    // Nobody can answer: the answer is Cancel.
    if (win32::IsHeadless()) return IDCANCEL;
    const bool several = openFileDialog_ && (flags_ & OFN_ALLOWMULTISELECT);
    // A window handle is a QWidget pointer here; window() then gives the top-level window that
    // holds it.
    QWidget* owner = reinterpret_cast<QWidget*>(parent_ ? parent_ : ::GetActiveWindow());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    dialog.setAcceptMode(openFileDialog_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(!openFileDialog_ ? QFileDialog::AnyFile
                       : several        ? QFileDialog::ExistingFiles
                                        : QFileDialog::ExistingFile);
    QFileDialog::Options options;
    // Qt asks before overwriting unless told not to, so a missing flag has to switch the question
    // off.
    if (!(flags_ & OFN_OVERWRITEPROMPT)) options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    const QStringList filters = QtNameFilters(filter_);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(defaultExt_));
    if (!initialFolder_.empty()) dialog.setDirectory(QFile::decodeName(initialFolder_.c_str()));
    if (!fileName_.empty()) dialog.selectFile(QString::fromStdString(fileName_));
    if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
    answer.emplace();
    for (const QString& file : dialog.selectedFiles()) answer->push_back(file.toStdString());
  }
  // An answer without a value is the hook's Cancel. Past this check there is at least one path,
  // which front() below relies on.
  if (!answer || !Acceptable(*answer)) return IDCANCEL;
  for (const std::string& chosen : *answer) pathNames_.push_back(WithDefaultExtension(chosen));
  win32::RememberCommonDialogChoice(pathNames_.front());
  return IDOK;
}
