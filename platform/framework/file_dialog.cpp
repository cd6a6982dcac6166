#include "platform/framework/file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <optional>

#include "platform/framework/dialog_automation_impl.h"

namespace {

std::string TextOrEmpty(LPCSTR text) { return text ? std::string(text) : std::string(); }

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
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;  // the closing "||"
    QString description = parts[i].trimmed();
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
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
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (defaultExt_.empty() || chosen.find('.', nameStart) != std::string::npos) return chosen;
  return chosen + "." + defaultExt_;
}

INT_PTR CFileDialog::DoModal() {
  pathName_.clear();
  std::optional<std::string> answer;
  if (!framework::AnswerFileDialog(*this, &answer)) {
    // Nobody can answer: the answer is Cancel.
    if (win32::IsHeadless()) return IDCANCEL;
    QWidget* owner = reinterpret_cast<QWidget*>(parent_ ? parent_ : ::GetActiveWindow());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    dialog.setAcceptMode(openFileDialog_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(openFileDialog_ ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QFileDialog::Options options;
    if (!(flags_ & OFN_OVERWRITEPROMPT)) options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    const QStringList filters = QtNameFilters(filter_);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(defaultExt_));
    if (!fileName_.empty()) dialog.selectFile(QString::fromStdString(fileName_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    answer = dialog.selectedFiles().first().toStdString();
  }
  // A dialog cannot give back no file at all: an empty answer is Cancel.
  if (!answer || answer->empty()) return IDCANCEL;
  pathName_ = WithDefaultExtension(*answer);
  return IDOK;
}
