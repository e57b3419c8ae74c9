// The fatal record: standard error pointed into a file, so that the report
// of a failure that ends the whole process (and every message this system
// writes to standard error) lands there.
//
// SetFatalRec and DeferFatalRec are meant for the start-up and stop steps
// of the host, one call at a time; they take no lock.
#pragma once

#include <string>
#include <string_view>

#include "corekit/error.h"

namespace utils {

// Opens the file (appending, created 0660) and makes standard error refer
// to it. An empty path means GetRecFatalFile(DumpDirectory()), the
// directory created when missing. "已经开启！" while a record is on.
// From the first call on, a failure that nothing catches writes its text
// and the stack of the throw to standard error before the process ends.
corekit::Error SetFatalRec(const std::string& path);
// Ends the record: standard error refers again to what it did before the
// first SetFatalRec. Nothing when no record is on.
void DeferFatalRec();

// "<dir><program>-<pid>-<yyyymmdd>-fatal-dump.log".
std::string GetRecFatalFile(const std::string& dir);

// Makes the process's standard-error descriptor refer to the open file fd;
// the label is not used.
corekit::Error RedirectStderr(int fd, std::string_view label);

}  // namespace utils
