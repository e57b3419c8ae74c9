// Downloading a resource file for the named SQL resources (db_res.h)
// through the process's default HTTP client. Thread-safe.
#pragma once

#include <string>

#include "corekit/error.h"

namespace PrjHttpServ {

// GETs the URL and writes the whole body to the file (created or
// truncated) once it has been read; replies 404 and 503 fail with their
// status line ("404 Not Found") and leave the file as it was.
corekit::Error DownResFromServ(const std::string& url, const std::string& filename);

}  // namespace PrjHttpServ
