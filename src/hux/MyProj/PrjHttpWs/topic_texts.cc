/*
 * Cuts comma-separated topic lists into trimmed names and builds the one-line JSON frame that
 * pairs a topic with its text.
 */
#include "hux/MyProj/PrjHttpWs/topic_texts.h"

#include "corekit/text_trim.h"
#include "hux/goutils/utils/json_builder.h"

namespace PrjHttpWs {

std::vector<std::string> SplitTopics(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    size_t comma = text.find(',');
    // Without a further comma, substr(0, npos) takes the whole rest; "a, ,b" gives "a" and "b".
    std::string topic = corekit::Trim(text.substr(0, comma));
    if (!topic.empty()) out.push_back(std::move(topic));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::string TopicMsgText(std::string_view topic, std::string_view msg) {
  utils::JSONBuilder b;
  b.ObjectBegin();
  b.AddEscapeStr("__topic", topic);
  b.Spliter();
  b.AddEscapeStr("__msg", msg);
  b.ObjectEnd();
  return b.String();
}

}  // namespace PrjHttpWs
