// One conversation with the automation service: connect, send one execute
// command (or none, to probe), disconnect; the whole bounded by one
// time-out. Both command-line clients use it.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/dde.h"

struct ServiceCall {
  std::string service = "VEZADUVAVOZI";
  // The server accepts any topic; this is the one DDE clients name by custom.
  std::string topic = "System";
  double timeoutSeconds = 600;
  bool probe = false;   // connect and disconnect only
  std::string command;  // the command to send, unless probing
};

struct ServiceAnswer {
  bool answered = false;          // the server answered (or, probing, accepted)
  DWORD word = 0;                 // the answer word of the command
  win32::DdeErrorDetail failure;  // why not, when not answered
};

// A day is more than any export takes; it also keeps the milliseconds
// within a 32-bit count.
constexpr double kMaxServiceTimeoutSeconds = 86400;

// Makes a client instance on this thread and runs the call. beforeSend runs
// once the conversation is made, just before the command goes out (so that
// what it records is not older than the run). Never raises, short of memory
// exhaustion (or what beforeSend raises).
ServiceAnswer CallService(const ServiceCall& call, const std::function<void()>& beforeSend = {});

// "acknowledged", "busy" or "not processed".
const char* AnswerMeaning(DWORD word);
