#include "corekit/multilog/log.h"

namespace multilog {

Log& DefaultLog() {
  static auto* log = new Log{subpub::NewSubchannel(), [] { return std::make_shared<LogRecord>(); }};
  return *log;
}

}  // namespace multilog
