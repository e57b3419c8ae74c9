#include "hux/goutils/proj/app_logger.h"

#include <cstdio>

#include "hux/goutils/proj/log_config.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/log_writer_console.h"
#include "hux/goutils/utils/package_setup.h"

namespace proj {

std::string FindLogXml(const std::string& programDir) {
  std::string beside = programDir + "/log.xml";
  if (utils::FileIsExists(beside)) return beside;
  if (utils::FileIsExists("log.xml")) return "log.xml";
  return "";
}

std::shared_ptr<utils::SafeLogger> CreateAppLogger() {
  auto logger = utils::NewSafeLogger(1024);
  utils::SetLogger(logger);
  std::string conf = FindLogXml(utils::ProgramDirectory());
  if (conf.empty()) {
    auto console = utils::NewLoggerConsoleWriter();
    console->SetMsgFormat("[%D %T] [%L] %M (%s)\r\n");
    logger->AddWriter(console);
    return logger;
  }
  if (corekit::Error err = SafeLoggerLoadXmlConfiguration(*logger, conf)) {
    std::fwrite(err.Error().data(), 1, err.Error().size(), stderr);
    std::fflush(stderr);
  }
  return logger;
}

}  // namespace proj
