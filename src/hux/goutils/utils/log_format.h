// The line format of the log writers and its date and time pieces.
//
// A format is split at every "%": the first piece is copied, every later
// non-empty piece starts with a code letter replaced by its value and the
// rest of the piece is copied. Unknown letters and empty pieces give
// nothing (so "%%" eats the letter after it and a final "%" is dropped).
//   %D 2024-11-03   %d 24-11-03   %E 20241103   %e 241103
//   %T 17:44:04 CST %t 17:44      %L level name %M message
//   %P type string  %S source     %s source after its last "/"
// Dates and times are written in the record time's own zone. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "corekit/time.h"
#include "hux/goutils/utils/log_record.h"

namespace utils {

// A message as every writer puts it into its line: credentials masked,
// its own line breaks at the end dropped (the line has one), every other
// control character quoted (QuoteControls), so no text from outside
// starts a line of its own.
std::string LogMessageText(std::string_view msg);

// The line; empty for an empty format or no record. %M is the record's
// LogMessageText; the type string and source are quoted too.

std::string FormatLogRecord(std::string_view format, const LogRecord* rec);

std::string FmtLongDate(const corekit::Time& t);    // %D
std::string FmtShortDate(const corekit::Time& t);   // %d
std::string FmtELongDate(const corekit::Time& t);   // %E
std::string FmtEShortDate(const corekit::Time& t);  // %e
std::string FmtLongTime(const corekit::Time& t);    // %T
std::string FmtShortTime(const corekit::Time& t);   // %t

}  // namespace utils
