/*
 * Carries out one synchronous DDE exchange as a client. CallService makes the library instance
 * that Converse works under, and releases it after the answer is built. Error details are read
 * from that instance, so they have to be fetched while it still exists.
 */
#include "tools/client/service_call.h"

#include <chrono>
#include <cmath>

namespace {

ServiceAnswer Failed(DWORD instance) {
  ServiceAnswer answer;
  answer.failure = win32::DdeLastErrorDetail(instance);
  return answer;
}

ServiceAnswer Converse(DWORD instance, const ServiceCall& call, const std::function<void()>& beforeSend) {
  using Clock = std::chrono::steady_clock;
  // Rounded up so that a tiny time-out does not become 0: 0.0004 s gives 1 ms. The 86400 s limit
  // gives 86,400,000, which fits a DWORD.
  const auto totalMs = static_cast<DWORD>(std::ceil(call.timeoutSeconds * 1000));
  const Clock::time_point start = Clock::now();
  win32::SetDdeConnectTimeout(instance, totalMs);
  const HSZ service = DdeCreateStringHandle(instance, call.service.c_str(), CP_WINANSI);
  const HSZ topic = DdeCreateStringHandle(instance, call.topic.c_str(), CP_WINANSI);
  if (!service || !topic) {
    ServiceAnswer answer;
    answer.failure = {win32::DdeFailure::InvalidParameter, "A service or topic name is longer than 255 characters."};
    return answer;
  }
  const HCONV conv = DdeConnect(instance, service, topic, nullptr);
  if (!conv) return Failed(instance);
  ServiceAnswer answer;
  if (call.probe) {
    DdeDisconnect(conv);
    answer.answered = true;
    return answer;
  }
  if (beforeSend) beforeSend();
  const auto spentMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // Connecting and beforeSend use up part of the total: with 2,500 of 600,000 ms spent, 597,500
  // remain. Once nothing is left, 1 is passed, as the unsigned subtraction would wrap to a huge
  // wait.
  const DWORD leftMs = spentMs >= totalMs ? 1 : totalMs - static_cast<DWORD>(spentMs);
  auto* bytes = reinterpret_cast<LPBYTE>(const_cast<char*>(call.command.c_str()));
  const bool acknowledged = DdeClientTransaction(bytes, static_cast<DWORD>(call.command.size() + 1), conv, nullptr,
                                                 CF_TEXT, XTYP_EXECUTE, leftMs, &answer.word) != nullptr;
  const UINT error = DdeGetLastError(instance);
  // A busy or not-processed reply still means that the server answered, so only other errors
  // become failures.
  if (!acknowledged && error != DMLERR_NOTPROCESSED && error != DMLERR_BUSY)
    answer = Failed(instance);
  else
    answer.answered = true;
  DdeDisconnect(conv);
  return answer;
}

}  // namespace

ServiceAnswer CallService(const ServiceCall& call, const std::function<void()>& beforeSend) {
  DWORD instance = 0;
  if (DdeInitialize(&instance, nullptr, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    ServiceAnswer answer;
    answer.failure = {win32::DdeFailure::System, "The DDE library cannot be initialised."};
    return answer;
  }
  const ServiceAnswer answer = Converse(instance, call, beforeSend);
  DdeUninitialize(instance);
  return answer;
}

const char* AnswerMeaning(DWORD word) {
  // Tested first, so a word with both bits set reads as acknowledged.
  if (word & DDE_FACK) return "acknowledged";
  if (word & DDE_FBUSY) return "busy";
  return "not processed";
}
