/*
 * Hands each log line to corekit's output with its level.
 */
#include "hux/goutils/db-utils/db_log.h"

#include "corekit/sys_logger.h"

namespace db_utils {

void LogLine(int8_t level, std::string_view text) { corekit::LogOutputFunc(2, level, "", text); }

}  // namespace db_utils
