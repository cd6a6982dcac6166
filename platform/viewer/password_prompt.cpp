/*
 * Shows a modal Qt prompt and blocks until it is answered, then hands the text back as UTF-8. The
 * title and label are all that changes between a first attempt and a repeated one.
 */
#include "platform/viewer/password_prompt.h"

#include <QFile>
#include <QInputDialog>
#include <QLineEdit>

namespace viewer {

std::optional<std::string> AskPassword(QWidget* parent, const std::string& path, bool wrongBefore) {
  QInputDialog prompt(parent);
  prompt.setObjectName("passwordPrompt");
  prompt.setWindowTitle("Password");
  prompt.setInputMode(QInputDialog::TextInput);
  prompt.setTextEchoMode(QLineEdit::NoEcho);
  const QString file = QFile::decodeName(path.c_str());
  prompt.setLabelText(wrongBefore ? "The password is not right. Password for " + file + ":"
                                  : file + " is protected by a password. Password:");
  // Accepting an empty field still returns an engaged, empty string, so callers can tell it from a
  // cancel.
  if (prompt.exec() != QDialog::Accepted) return std::nullopt;
  QString typed = prompt.textValue();
  std::string password = typed.toStdString();
  // The typed text lives on in the password only: the prompt's copies go.
  typed.fill(u' ');
  prompt.setTextValue(QString());
  return password;
}

}  // namespace viewer
