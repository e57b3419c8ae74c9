/*
 * Checks MaskSecrets on definitions parsed from JSON, comparing the whole serialized result, so a
 * change to a harmless member fails as well. The first test covers nesting, the untouched original
 * and the none value; the second runs a table of places where a credential can stand.
 */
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
  // "empty_token" has a secret name but stays empty, while "n" and "plain" come through unchanged.
  EXPECT_EQ(masked.AsJSONBytesEx(false, false),
            R"({"id":"a","conf":{"password":"********","n":1,"url":"http://admin:********@h/x?access_token=********",)"
            R"("dsns":["root:********@tcp(127.0.0.1:3306)/db","plain"],"empty_token":""}})");
  // The definition itself keeps its values.
  EXPECT_EQ(def.StringByPath("conf.url", ""), "http://admin:S3cretPW@h/x?access_token=t9");
  EXPECT_FALSE(MaskSecrets(wrapper::SuperValue()));
}

TEST(SecretMask, TextsOfSettingsAreMaskedWhereverTheyStand) {
  struct Row {
    const char* in;
    const char* out;
  };
  // The first row is a bare JSON string, which takes the path without a clone. In the second the
  // member name "data" is not secret, so only the password inside its text is replaced; in the
  // third the names themselves are secret and the values go whole.
  const Row rows[] = {
      // A definition whose settings are URL-form text.
      {R"("connstr=tcp://h:2101&auth=stationpw")", R"("connstr=tcp://h:2101&auth=********")"},
      // JSON kept as text in a member.
      {R"({"data":"{\"user\":\"u\",\"pass\":\"p1\"}"})", R"({"data":"{\"user\":\"u\",\"pass\":\"********\"}"})"},
      {R"({"auth":"up:uppw","Authorization":"Basic dTpw"})", R"({"auth":"********","Authorization":"********"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    auto [v, err] = wrapper::NewSVFromBuf(row.in);
    ASSERT_FALSE(err);
    EXPECT_EQ(MaskSecrets(v).AsJSONBytesEx(false, false), row.out);
  }
}

}  // namespace
}  // namespace plgbase
