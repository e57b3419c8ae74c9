// Test helper: collects every line of the core log output for one scope
// ("level:text"), with the codec's log showing every level meanwhile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corekit/sys_logger.h"
#include "hux/goutils/gnss/codec_log.h"

namespace gnss::testing {

class LogCapture {
 public:
  LogCapture() : showlvl_(CodecLog().showlvl) {
    CodecLog().SetShowLvl(0);
    old_ = corekit::ConfigLogOutputFunc([this](int64_t, corekit::LogLevel level, std::string_view, std::string_view t) {
      lines.push_back(std::to_string(level) + ":" + std::string(t));
    });
  }
  ~LogCapture() {
    corekit::ConfigLogOutputFunc(old_);
    CodecLog().SetShowLvl(showlvl_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines;

 private:
  corekit::LogLevel showlvl_;
  corekit::LogOutputFn old_;
};

}  // namespace gnss::testing
