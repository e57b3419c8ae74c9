#include "hux/goutils/db-utils/reply_error.h"

#include "hux/goutils/utils/logger.h"

namespace db_utils {

std::string ReplyErrorText(const corekit::Error& err, std::string_view logType) {
  if (!err) return "";
  if (err.Code() == 0) return err.Error();
  utils::AppLogger().WarnTypef(std::string(logType), "%s", err.Error());
  return "数据库操作失败";
}

}  // namespace db_utils
