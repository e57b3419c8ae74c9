#include "vekbase/core/vnet/conn_conf.h"

#include <gtest/gtest.h>

namespace vnet {
namespace {

TEST(ConnConfTest, ParsesEveryPart) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    const char* rest;
  };
  const Case cases[] = {
      {"tcp://0.0.0.0:9000", "tcp", "", "", "0.0.0.0:9000", ""},
      {":9000", "", "", "", ":9000", ""},
      {"tcp6://u:p:q@[::]:9000/x/y", "tcp6", "u", "p:q", "[::]:9000", "x/y"},
      {"a@b@h:1", "", "a@b", "", "h:1", ""},
      {"u@h", "", "u", "", "h", ""},
      {"h/", "", "", "", "h", ""},
      {"", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConnConf conf;
    conf.Parse(c.text);
    EXPECT_EQ(conf.Scheme, c.scheme);
    EXPECT_EQ(conf.User, c.user);
    EXPECT_EQ(conf.Password, c.password);
    EXPECT_EQ(conf.Host, c.host);
    EXPECT_EQ(conf.Rest, c.rest);
  }
}

}  // namespace
}  // namespace vnet
