// Reading the logger configuration "log.xml" into a SafeLogger's writers.
//
// The document's first element is the root; each of its "filter" elements
// in order makes one console or file writer:
//   <filter enabled="true">       "false" exactly disables it
//     <tag>any</tag>              not used
//     <level>INFO</level>         FINEST FINE DEBUG TRACE INFO WARNING ERROR CRITICAL
//     <levelmatch>EQ</levelmatch> EQ only, LT and below, else that level and above
//     <type>file</type>           "console" or "file"
//     <property name="filename">log/app.log</property>
//   </filter>
// Console properties: "format"; file properties: "filename" (required),
// "format", "maxsize", "cachesize" (sizes with an optional K, M or G).
// Values are trimmed of blanks, CR and LF; a format gets "\r\n" appended.
// Problems with single filters go to standard error and skip that filter.
// Thread-safe (no state).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corekit/error.h"
#include "hux/goutils/utils/log_writer_console.h"
#include "hux/goutils/utils/log_writer_file.h"
#include "hux/goutils/utils/logger_safe.h"

namespace proj {

// (name, value) in document order.
using XmlProperties = std::vector<std::pair<std::string, std::string>>;

// Adds one writer per usable filter of the file to the logger. Errors
// (texts end with "\n"): "LoadConfiguration: Error: Could not open %q for
// reading: %s", "... Could not read %q: %s", "... Could not parse XML
// configuration in %q: %s".
corekit::Error SafeLoggerLoadXmlConfiguration(utils::SafeLogger& logger, const std::string& filename);

// The writer of a console filter; with create off only the check, and no
// writer. The success flag is always true.
std::pair<std::shared_ptr<utils::LoggerConsoleWriter>, bool> xmlToConsoleLogWriter(const std::string& filename,
                                                                                   const XmlProperties& props,
                                                                                   bool create);
// The writer of a file filter; false without "filename".
std::pair<std::shared_ptr<utils::LoggerTypeFileWriter>, bool> xmlToFileLogWriter(const std::string& filename,
                                                                                 const XmlProperties& props,
                                                                                 bool create);

// A decimal integer with an optional last letter K/k, M/m or G/g
// multiplying by unit, unit^2 or unit^3; not a number: 0.
int64_t strToNumSuffix(std::string_view text, int64_t unit);

}  // namespace proj
