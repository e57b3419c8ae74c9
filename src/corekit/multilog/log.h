// The multi-file logger's dispatcher and its records, made once per
// process. The core library holds only their set-up.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corekit/subpub/subchannel.h"
#include "corekit/time.h"

namespace multilog {

struct LogRecord {
  int8_t Level = 0;
  corekit::Time CreatedTime;
  std::string Source;
  std::string Typestr;
  std::any Msg;
};

struct Log {
  std::shared_ptr<subpub::Subchannel> hub;  // a hub of its own
  // The record pool's maker: an empty record.
  std::function<std::shared_ptr<LogRecord>()> newRecord;
};

// The process-wide dispatcher.
Log& DefaultLog();

}  // namespace multilog
