#include "hux/plg/plgnet/mask_texts.h"

#include <gtest/gtest.h>

#include "hux/MyProj/wrapper/super_value.h"

namespace plgnet {
namespace {

TEST(MaskTexts, URLsHideUserPasswordsAndSecretParameters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h:8080/p?a=1", "http://h:8080/p?a=1"},
      {"https://u:pw@h/p", "https://u:********@h/p"},
      {"https://u@h/p", "https://u@h/p"},
      {"http://h/p?token=abc&x=1&Password=p2&apikey=k#frag",
       "http://h/p?token=********&x=1&Password=********&apikey=********#frag"},
      {"http://h/p?token=&x", "http://h/p?token=&x"},
      {"h/p?secret=s", "h/p?secret=********"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MaskedURL(c.in), c.out);
  }
  EXPECT_EQ(MaskedURLIn("Get \"http://h/?token=t\": refused, http://h/?token=t", "http://h/?token=t"),
            "Get \"http://h/?token=********\": refused, http://h/?token=********");
}

TEST(MaskTexts, DocumentsAndHeaders) {
  EXPECT_EQ(
      MaskedJSONText(R"([{"id":"a","conf":{"password":"p","n":1}}])"),
      wrapper::NewSVFromBuf(R"([{"id":"a","conf":{"password":"********","n":1}}])").first.AsJSONBytesEx(false, true));
  EXPECT_EQ(MaskedJSONText("not json"), "not json");
  httpserver::HeaderMap h;
  h.Add("Set-Cookie", "sid=1");
  h.Add("X-A", "1");
  h.Add("X-A", "2");
  EXPECT_EQ(MaskedHeaderText(h), "Set-Cookie:[********]\r\nX-A:[1 2]\r\n");
}

}  // namespace
}  // namespace plgnet
