#pragma once

// Shows the host alert with the message and a single "OK" button, icon type
// 1, no beep; returns when it is dismissed. Never raises.
void ShowAlert(const char* message);
