#include "hux/goutils/utils/secret_text.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(SecretText, CredentialsOfURLsAndConnectionTextsAreMasked) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"http://admin:S3cretPW@h:8080/p?access_token=t1&x=1",
       "http://admin:********@h:8080/p?access_token=********&x=1"},
      {"root:DbPw99@tcp(127.0.0.1:3306)/db?charset=utf8", "root:********@tcp(127.0.0.1:3306)/db?charset=utf8"},
      {"root:p@ss@tcp(h)/db", "root:********@tcp(h)/db"},
      {R"({"url":"ws://u:pw@h/ws","dsn":"me:x@unix(/s)/d"})",
       R"({"url":"ws://u:********@h/ws","dsn":"me:********@unix(/s)/d"})"},
      {"获取URL:http://a:b@h/x异常, Get \"http://a:b@h/x\": refused",
       "获取URL:http://a:********@h/x异常, Get \"http://a:********@h/x\": refused"},
      {"h/p?token=abc&Password=p2&apikey=k#frag", "h/p?token=********&Password=********&apikey=********#frag"},
      {"host=db user=u pwd=x1; secret=y", "host=db user=u pwd=********; secret=********"},
      {"redis://:RedisPw@127.0.0.1:6379/0", "redis://:********@127.0.0.1:6379/0"},
      {"ntrip://up:a/b/c@caster:2101/MP", "ntrip://up:********@caster:2101/MP"},
      {"connstr=tcp://h:2101&auth=stationpw&mountpoint=M", "connstr=tcp://h:2101&auth=********&mountpoint=M"},
      {R"({"user":"u1","pass":"p1","apikey": 42,"Authorization":"Basic dTpw"})",
       R"({"user":"u1","pass":"********","apikey": ********,"Authorization":"********"})"},
      {R"({"token":"a\"b","n":1})", R"({"token":"********","n":1})"},
      // Nothing to hide.
      {R"({"password":{"id":"x"},"key":[1],"pass":""})", R"({"password":{"id":"x"},"key":[1],"pass":""})"},
      {"http://h:8080/p?a=1", "http://h:8080/p?a=1"},
      {"https://u@h/p", "https://u@h/p"},
      {"mail bob@example.com at 10:20", "mail bob@example.com at 10:20"},
      {"http://h/a:b@c", "http://h/a:b@c"},
      {"u:@h ?token=&x", "u:@h ?token=&x"},
      {"monkeys=3 tokens", "monkeys=3 tokens"},
      // Passwords of any bytes, and names with prefixes and suffixes.
      {"ws://u:p=a;b,c(d'e@h/x", "ws://u:********@h/x"},
      {"http://u:p w\xE4@h:1/x", "http://u:********@h:1/x"},
      {"tcp://h:2101/x@y and http://h:80 bob@x.org", "tcp://h:2101/x@y and http://h:80 bob@x.org"},
      {"http://u:p@h/x bob@x.org", "http://u:********@h/x bob@x.org"},
      {"dsn=root:pa/ss:w@tcp(h:3306)/db", "dsn=root:********@tcp(h:3306)/db"},
      {"user=u&pass=a b&x=1", "user=u&pass=********&x=1"},
      {"pass=a b", "pass=********"},
      {R"({"ntripServerAuth":"u:p1","pw":"p2","credential":"p3","apiKey":"p4"})",
       R"({"ntripServerAuth":"********","pw":"********","credential":"********","apiKey":"********"})"},
      {"{'user':'u','pass':'p\\'q'}", "{'user':'u','pass':'********'}"},
      {"Authorization: Bearer abc.DEF-1", "Authorization: ********"},
      {"GET / HTTP/1.1\r\nAuthorization: Basic dTpw\r\nHost: h", "GET / HTTP/1.1\r\nAuthorization: ********\r\nHost: h"},
      {"sent \"Basic dTpw\" and bearer tok1", "sent \"Basic ********\" and bearer ********"},
      {"basic settings", "basic settings"},
      {R"({"conf":"{\"ntripServerAuth\":\"u:p\",\"n\":1}"})", R"({"conf":"{\"ntripServerAuth\":\"********\",\"n\":1}"})"},
      // Payloads and names that only look alike stay whole.
      {"pwd=\"a b\" dGVzdA== Pwq+/pw== cGFzcz0x", "pwd=\"********\" dGVzdA== Pwq+/pw== cGFzcz0x"},
      {"ntrip://caster:2101/RTCM32_GG MP@x", "ntrip://caster:2101/RTCM32_GG MP@x"},
      {R"({"keyword":"k","redisKeyPrefix":"q:","bypass":"1","authNotify":"http://h/n"})",
       R"({"keyword":"k","redisKeyPrefix":"q:","bypass":"1","authNotify":"http://h/n"})"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(MaskSecretText(row.in), row.out);
  }
}

TEST(SecretText, SecretNames) {
  for (const char* name : {"password", "DB.PASS", "pwd", "api_token", "appSecret", "sign-key", "auth", "Authorization",
                           "Proxy-Authorization", "ntripServerAuth", "ntripClientAuth", "pw", "dbpw", "credentials",
                           "fpass", "appkey", "X-Api-Key", "accessToken", "monkey"}) {
    EXPECT_TRUE(IsSecretName(name)) << name;
  }
  for (const char* name : {"user", "host", "url", "id", "author", "authredis", "keyword", "redisKeyPrefix",
                           "redis-keyprefix", "__keyFields", "bypass", "authNotify", "upward", "mountpoint"}) {
    EXPECT_FALSE(IsSecretName(name)) << name;
  }
}

}  // namespace
}  // namespace utils
