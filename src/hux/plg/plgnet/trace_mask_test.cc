#include "hux/plg/plgnet/trace_mask.h"

#include <gtest/gtest.h>

namespace plgnet {
namespace {

TEST(HeaderLines, MasksCredentialHeadersOnly) {
  httpserver::HeaderMap h;
  h.Add("Cookie", "sid=1");
  h.Add("Proxy-Authorization", "Basic eA==");
  h.Add("X-Api-Key", "k");
  h.Add("Accept", "a");
  h.Add("Accept", "b");
  std::string lines = HeaderLines(h);
  for (const char* want : {"Cookie:[********]\n", "Proxy-Authorization:[********]\n", "X-Api-Key:[********]\n",
                           "Accept:[a b]\n"}) {
    EXPECT_NE(lines.find(want), std::string::npos) << want << "\n" << lines;
  }
}

TEST(MaskedBody, MasksSecretMembersAndHidesOtherBodies) {
  struct {
    const char* body;
    const char* want;
  } rows[] = {
      {"", ""},
      {R"({"a":1,"inner":{"apiKey":"k"}})", R"({"a":1,"inner":{"apiKey":"********"}})"},
      {R"([{"passwd":"p"}])", R"([{"passwd":"********"}])"},
      {"user=u&password=p", "(17 bytes)"},
      {"42", "(2 bytes)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    EXPECT_EQ(MaskedBody(row.body), row.want);
  }
}

}  // namespace
}  // namespace plgnet
