// Credentials inside texts that are shown on pages or written to logs:
// configurations, URLs, database connection texts and the errors that
// quote them. Thread-safe (no state).
#pragma once

#include <string>
#include <string_view>

namespace utils {

// Whether a name (a configuration member, a query parameter, a header)
// looks like it holds a secret, in any case and with any prefix or suffix:
// a word of it names a password ("pass", "dbpass", "pass2", "password",
// "passphrase"), holds "pwd", "secret", "token", "credential",
// "authorization" or "cookie", starts or ends with "pw", or is "private"
// before "key"; or its last word ends with "auth" or "key"
// ("ntripServerAuth", "apikey"). Ordinary words that only contain one
// ("bypass", "compass", "passage", "author", "keyword", "redisKeyPrefix")
// are not.
bool IsSecretName(std::string_view name);

// The one routine every text passes on its way out of the process (status
// replies, the change history, log lines): the text with each credential
// it carries written as "********". A scanner over names and values finds
// them: the password of a user part ("scheme://user:pw@host" with any
// bytes in pw, "scheme://:pw@host", "user:pw@tcp(host)/db"); the value of
// every secret-named setting in any of the usual forms ("?access_token=",
// "#access_token=", "&auth=", "; pwd=", "pass:x", "password = x",
// "--password x", "\"pass\":\"x\"", 'pw':'x', JSON kept as text in JSON),
// each to its natural end (a blank or punctuation in a list of settings,
// the next parameter of a URL or form, the end of the line of a header
// such as "Authorization: …" or "Cookie: …", the closing quote); bearer
// and basic credentials; and all of these again in the text percent-
// decoded. Other bytes are kept as they are.
std::string MaskSecretText(std::string_view text);

}  // namespace utils
