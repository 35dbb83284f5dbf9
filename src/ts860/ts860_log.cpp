/*
 * Formats a message in two passes, first measuring and then writing, and hands it to the system
 * log.
 */
#include "ts860/ts860_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/SystemLog.h"

void ts860_log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The measuring pass uses up its argument list, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string line(length > 0 ? size_t(length) : 0, '\0');
  if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  systemLog(QString::fromLocal8Bit(line.data(), qsizetype(line.size())));
}
