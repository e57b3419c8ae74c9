// What a reply says about a failed statement. The server's and the
// client's own texts name the database account and tell which databases
// exist, so they go to the log, and the reply says only that the database
// failed; failures of this program's own checks (no error number) are
// given as they are.
#pragma once

#include <string>
#include <string_view>

#include "corekit/error.h"

namespace db_utils {

// err's text, or "数据库操作失败" for an error with a server or client error
// number, whose text is logged under logType (a plugin id).
std::string ReplyErrorText(const corekit::Error& err, std::string_view logType);

}  // namespace db_utils
