// Credentials inside texts that are shown on pages or written to logs:
// configurations, URLs, database connection texts and the errors that
// quote them. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

namespace utils {

// Whether a name (a configuration member, a query parameter) looks like it
// holds a secret: it contains "pass", "pwd", "secret", "token" or "key", in
// any case.
bool IsSecretName(std::string_view name);

// The text with each credential it carries written as "********": the
// password of a user part ("scheme://user:pw@host", "user:pw@tcp(host)/db")
// and the value of every secret-named parameter ("?access_token=…",
// "&password=…", "; pwd=…"). Other bytes are kept as they are.
std::string MaskSecretText(std::string_view text);

}  // namespace utils
