// Binding of argument values to the "?" placeholders of a statement: each
// value is written into the text as an SQL literal (sql_literal.h), so the
// server receives one finished text. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"

namespace db_utils {

// The statement with every "?" outside quoted texts and names replaced by
// the literal of the next argument; without arguments the text unchanged.
// Quoted texts are read, and texts escaped, for the session's backslash
// mode. A count that differs from the placeholders fails with
// "sql: expected %d arguments, got %d".
std::pair<std::string, corekit::Error> BindArgs(std::string_view sql, const corekit::Args& args,
                                                bool noBackslashEscapes);

}  // namespace db_utils
