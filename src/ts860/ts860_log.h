#pragma once

// The driver's diagnostics: one line per failure, printf-style, into the system log (which also
// writes it to standard error unless a test captures it). A trailing newline is dropped.
void ts860_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
