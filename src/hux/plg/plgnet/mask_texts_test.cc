#include "hux/plg/plgnet/mask_texts.h"

#include <gtest/gtest.h>

#include "hux/MyProj/wrapper/super_value.h"

namespace plgnet {
namespace {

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
