// The process logger of the host: a SafeLogger configured from "log.xml".
// Called once at start-up, from the host's start list.
#pragma once

#include <memory>
#include <string>

#include "hux/goutils/utils/logger_safe.h"

namespace proj {

// "<programDir>/log.xml" when it exists, else "log.xml" of the working
// directory when that exists, else "".
std::string FindLogXml(const std::string& programDir);

// Creates a SafeLogger of 1024 queued records and installs it as the
// process logger: with the writers of the "log.xml" that FindLogXml picks
// beside the program (utils::ProgramDirectory), else with one console
// writer "[%D %T] [%L] %M (%s)\r\n". A configuration that cannot be read is
// reported on standard error and leaves the logger without writers.
std::shared_ptr<utils::SafeLogger> CreateAppLogger();

}  // namespace proj
