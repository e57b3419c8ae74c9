// Log output off for the fuzz targets whose decoders log what they refuse:
// messages are still formatted, then dropped, so that a run is not slowed
// by writing them and its output stays readable. The header defines the
// fuzzer's initializer, so a target includes it in its one source file.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "corekit/format.h"
#include "corekit/sys_logger.h"
#include "hux/goutils/utils/logger.h"

namespace fuzz {

class QuietLogger : public utils::ILogger {
 public:
  void Close() override {}
  void Log(const utils::LogCall& call) override {
    if (!call.format.empty()) corekit::Vsprintf(call.format, call.args);
  }
};

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corekit::ConfigLogOutputFunc([](int64_t, corekit::LogLevel, std::string_view, std::string_view) {});
  utils::SetLogger(std::make_shared<fuzz::QuietLogger>());
  return 0;
}
