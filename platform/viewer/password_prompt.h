// The question a window asks for a file that needs a password: a modal
// input dialog (object name "passwordPrompt") that echoes nothing typed,
// naming the file, and saying so when the password last typed was not the
// right one. Nothing here raises.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace viewer {

// Asks for the password of a file on behalf of a window. Returns the text
// typed, or nullopt when the prompt is cancelled.
std::optional<std::string> AskPassword(QWidget* parent, const std::string& path, bool wrongBefore);

}  // namespace viewer
