// How the engine tells the user of a failure: a message box with the
// application's name, not shown when the request is silent.
#pragma once

#include "plugin/engine/page_request.h"

// Shows text unless the request is silent. Never raises.
void EngineMessage(const PageConversionRequest& request, const char* text);

// Shows text even when silent (the few failures the user must always see).
void EngineMessageAlways(const char* text);
