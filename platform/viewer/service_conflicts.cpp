/*
 * Turns each service held by another process into one sentence, sent to standard error and, with a
 * window, to an alert as well. The holder's program name is looked up in /proc at that moment.
 */
#include "platform/viewer/service_conflicts.h"

#include <cstdio>
#include <fstream>

#include "platform/viewer/alert.h"

namespace viewer {

namespace {

// The program name the kernel keeps for a process; empty when it has ended
// or cannot be read.
std::string ProgramOf(pid_t process) {
  // The kernel cuts this name to 15 characters, so a longer program name shows shortened.
  std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::string ServiceServedElsewhereText(const win32::DdeServiceHeldElsewhere& held) {
  std::string server = "another running process";
  // Process 0 keeps the general wording; process 4711 running foo gives "process 4711 (foo)", or
  // just "process 4711" when its name cannot be read.
  if (held.process) {
    const std::string program = ProgramOf(held.process);
    server = "process " + std::to_string(held.process) + (program.empty() ? "" : " (" + program + ")");
  }
  return "The automation service " + held.service + " is served by " + server +
         "; commands sent to it go there, not to this viewer.";
}

void ReportServicesServedElsewhere(bool hasWindow) {
  for (const win32::DdeServiceHeldElsewhere& held : win32::DdeServicesHeldElsewhere()) {
    const std::string text = ServiceServedElsewhereText(held);
    std::fprintf(stderr, "velquin-viewer: %s\n", text.c_str());
    std::fflush(stderr);
    if (hasWindow) ShowAlert({1, text, {}, false});
  }
}

}  // namespace viewer
