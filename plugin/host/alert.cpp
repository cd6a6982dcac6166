/*
 * Wraps the host's alert call, fixing everything but the message.
 */
#include "plugin/host/alert.h"

#include "plugin/host/host_services.h"

void ShowAlert(const char* message) { AVAlert(1, message, "OK", nullptr, nullptr, false); }
