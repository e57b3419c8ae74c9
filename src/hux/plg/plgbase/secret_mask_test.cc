#include "hux/plg/plgbase/secret_mask.h"

#include <gtest/gtest.h>

namespace plgbase {
namespace {

TEST(SecretMask, SecretMembersAndCredentialsInTextsAreMaskedAtAnyDepth) {
  auto [def, err] = wrapper::NewSVFromBuf(
      R"({"id":"a","conf":{"password":"p1","n":1,"url":"http://admin:S3cretPW@h/x?access_token=t9",)"
      R"("dsns":["root:DbPw99@tcp(127.0.0.1:3306)/db","plain"],"empty_token":""}})");
  ASSERT_FALSE(err);
  auto masked = MaskSecrets(def);
  EXPECT_EQ(masked.AsJSONBytesEx(false, false),
            R"({"id":"a","conf":{"password":"********","n":1,"url":"http://admin:********@h/x?access_token=********",)"
            R"("dsns":["root:********@tcp(127.0.0.1:3306)/db","plain"],"empty_token":""}})");
  // The definition itself keeps its values.
  EXPECT_EQ(def.StringByPath("conf.url", ""), "http://admin:S3cretPW@h/x?access_token=t9");
  EXPECT_FALSE(MaskSecrets(wrapper::SuperValue()));
}

}  // namespace
}  // namespace plgbase
