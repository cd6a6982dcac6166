/*
 * Shows failure texts in a modal message box, so the caller waits until it is dismissed.
 */
#include "plugin/engine/engine_message.h"

#include "platform/framework/application.h"

void EngineMessage(const PageConversionRequest& request, const char* text) {
  if (!request.silent) EngineMessageAlways(text);
}

void EngineMessageAlways(const char* text) { ::AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }
