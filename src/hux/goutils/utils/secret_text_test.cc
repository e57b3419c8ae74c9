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

// Each row a form a credential stands in, with the neighbours that stay.
TEST(SecretText, EveryFormOfANamedValueIsMaskedToItsNaturalEnd) {
  struct Row {
    const char* form;
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"fragment", "https://h/cb#access_token=T0k&state=s1", "https://h/cb#access_token=********&state=s1"},
      {"after a colon", "logdata:pwd=Pw1&user=u1", "logdata:pwd=********&user=u1"},
      {"after a quote", "args '--x password=Pw2' next", "args '--x password=********' next"},
      {"after a bracket", "[password=Pw3] [user=u]", "[password=********] [user=u]"},
      {"after a comma", "a=1,password=Pw4,b=2", "a=1,password=********,b=2"},
      {"after a colon, json", R"({"conf":"password=Pw5"})", R"({"conf":"password=********"})"},
      {"blanks around", "password = Pw6 user = u", "password = ******** user = u"},
      {"blanks around a colon", R"({"pass" : "Pw7", "user" : "u"})", R"({"pass" : "********", "user" : "u"})"},
      {"command line", "mysql --password Pw8 --user u", "mysql --password ******** --user u"},
      {"command line, =", "run --password=Pw9 --port 1", "run --password=******** --port 1"},
      {"unquoted key", "api_key:Ak1 next:2", "api_key:******** next:2"},
      {"unquoted pass", "pass:Pw10,user:u", "pass:********,user:u"},
      {"header mid-line", "sent headers Authorization: Basic dTpw", "sent headers Authorization: ********"},
      {"header mid-line, json", R"({"h":"X: 1 Authorization: Bearer zz","n":1})",
       R"({"h":"X: 1 Authorization: ********","n":1})"},
      {"cookie", "GET /\r\nCookie: sid=S1; theme=dark\r\nHost: h", "GET /\r\nCookie: ********\r\nHost: h"},
      {"cookie in json", R"({"h":"GET /\r\nCookie: sid=S3\r\nHost: h","pwd":"x\ny"})",
       R"({"h":"GET /\r\nCookie: ********\r\nHost: h","pwd":"********"})"},
      {"escaped line break ends a setting", R"({"conf":"pwd=Pw18\nuser=u"})", R"({"conf":"pwd=********\nuser=u"})"},
      {"set-cookie", "Set-Cookie: sid=S2; Path=/", "Set-Cookie: ********"},
      {"percent-encoded url", "connstr=ntrip%3A%2F%2Fu1%3APw11%40h%3A2101%2FMP&x=1",
       "connstr=ntrip%3A%2F%2Fu1%3A********%40h%3A2101%2FMP&x=1"},
      {"percent-encoded parameter", "q=user%3Du%26password%3DPw12%26n%3D1", "q=user%3Du%26password%3D********%26n%3D1"},
      {"twice encoded", "u=h%253Fpwd%253DPw13%2526x%253D1", "u=h%253Fpwd%253D********%2526x%253D1"},
      {"private key", R"({"private_key_pem":"-----BEGIN KEY-----\nMIIB","id":1})", R"({"private_key_pem":"********","id":1})"},
      {"escaped quote ends it", R"({"h":"{\"args\":\"user=u pwd=Pw14\",\"next\":\"keep\"}"})",
       R"({"h":"{\"args\":\"user=u pwd=********\",\"next\":\"keep\"}"})"},
      {"escaped quote ends a form", R"({"h":"{\"u\":\"h?a=1&pwd=Pw15\",\"next\":\"keep\"}"})",
       R"({"h":"{\"u\":\"h?a=1&pwd=********\",\"next\":\"keep\"}"})"},
      {"escaped quote ends a user part", R"({"h":"{\"u\":\"ws://u:Pw16\",\"mail\":\"bob@example.com\"}"})",
       R"({"h":"{\"u\":\"ws://u:Pw16\",\"mail\":\"bob@example.com\"}"})"},
      {"form keeps the setting after a blank", "pass=Pw17 user=u", "pass=******** user=u"},
      {"a name spelled with escapes", R"({"pass\u0077ord":"Pw19","n":1})",
       R"({"pass\u0077ord":"********","n":1})"},
      {"a name spelled with escapes, kept as text", R"({"conf":"{\"pass\\u0077ord\":\"Pw22\"}"})",
       R"({"conf":"{\"pass\\u0077ord\":\"********\"}"})"},
      {"a token as the only user part", R"(http://dG9rZW4xMjM0NTY3ODkwYWJj@h/x)",
       R"(http://********@h/x)"},
      {"a Redis password as the only user part", R"(redis://SECRET@h:1/0)",
       R"(redis://********@h:1/0)"},
      {"JSON three levels inside texts", R"({"a":"{\"b\":\"{\\\"c\\\":\\\"{\\\\\\\"password\\\\\\\":\\\\\\\"Pw20\\\\\\\"}\\\"}\"}"})",
       R"({"a":"{\"b\":\"{\\\"c\\\":\\\"{\\\\\\\"password\\\\\\\":\\\\\\\"********\\\\\\\"}\\\"}\"}"})"},
      {"an element", R"(<user>u</user><password>Pw21</password>)",
       R"(<user>u</user><password>********</password>)"},
      {"a digest response", R"(Digest username="u", realm="r", nonce="n1", uri="/", response="6629fae49393a05397450978507c4ef1")",
       R"(Digest username="u", realm="r", nonce="n1", uri="/", response="********")"},
      {"a digest response in JSON", R"({"h":"sent Digest username=\"u\", response=\"ab12\", qop=auth"})",
       R"({"h":"sent Digest username=\"u\", response=\"********\", qop=auth"})"},
      {"a tokenizer is no token", R"({"tokenizer":"on","conf":"tokenizer=on"})",
       R"({"tokenizer":"on","conf":"tokenizer=on"})"},
      {"a user name as the only user part", R"(ntrip://rover7@h:2101/MP)",
       R"(ntrip://rover7@h:2101/MP)"},
      {"a response that is no digest", R"(response=ok)",
       R"(response=ok)"},
      // Neighbours that only look alike.
      {"ordinary words", "passage: 3, compass: N, passenger=2, bypass=1", "passage: 3, compass: N, passenger=2, bypass=1"},
      {"prose", "the password was changed", "the password was changed"},
      {"a url after a name", "token://h/x and key: v", "token://h/x and key: ********"},
      {"comparison", "if pass==x", "if pass==x"},
      {"option before an option", "--password --user u", "--password --user u"},
      {"non-secret keys", "keyword: k, keyFields=a, user: u", "keyword: k, keyFields=a, user: u"},
      {"percent text without secrets", "name=a%20b&x=%41", "name=a%20b&x=%41"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.form);
    EXPECT_EQ(MaskSecretText(row.in), row.out);
  }
}

TEST(SecretText, SecretNames) {
  for (const char* name : {"password", "DB.PASS", "pwd", "api_token", "appSecret", "sign-key", "auth", "Authorization",
                           "Proxy-Authorization", "ntripServerAuth", "ntripClientAuth", "pw", "dbpw", "credentials",
                           "fpass", "appkey", "X-Api-Key", "accessToken", "monkey", "pass2", "passphrase", "Cookie",
                           "Set-Cookie", "private_key_pem", "privateKey", "--password"}) {
    EXPECT_TRUE(IsSecretName(name)) << name;
  }
  for (const char* name : {"user", "host", "url", "id", "author", "authredis", "keyword", "redisKeyPrefix",
                           "redis-keyprefix", "__keyFields", "bypass", "authNotify", "upward", "mountpoint", "passage",
                           "compass", "passenger", "passport", "private", "privateName", "tokenizer"}) {
    EXPECT_FALSE(IsSecretName(name)) << name;
  }
}

}  // namespace
}  // namespace utils
