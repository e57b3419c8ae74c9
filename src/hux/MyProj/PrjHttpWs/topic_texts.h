// Texts of the topic protocol shared by the service and the clients.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace PrjHttpWs {

// The topics of a list text: cut at ",", each trimmed of blanks, CR, LF
// and tabs, empty ones skipped.
std::vector<std::string> SplitTopics(std::string_view text);

// {"__topic":topic,"__msg":msg} in one line, both texts escaped as plain
// ASCII JSON strings.
std::string TopicMsgText(std::string_view topic, std::string_view msg);

}  // namespace PrjHttpWs
