#include "corekit/conn_string.h"

#include <gtest/gtest.h>

namespace corekit {
namespace {

TEST(ConnString, ParseParts) {
  const struct {
    const char* in;
    ConnString want;
  } rows[] = {
      {"tcp://u@host:2101/MOUNT/x", {"tcp", "u", "", "host:2101", "MOUNT/x"}},
      {"redis://user:p@ss@h:6379/0", {"redis", "user", "p@ss", "h:6379", "0"}},
      {"u:p:q@h", {"", "u", "p:q", "h", ""}},
      {"a@b@host", {"", "a@b", "", "host", ""}},
      {"host:6379", {"", "", "", "host:6379", ""}},
      {"x://", {"x", "", "", "", ""}},
      {"h/r/s@t", {"", "", "", "h", "r/s@t"}},
      {"a://b://c", {"a", "", "", "b:", "/c"}},
      {"", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    ConnString c = ParseConnString(r.in);
    EXPECT_EQ(c.Scheme, r.want.Scheme);
    EXPECT_EQ(c.User, r.want.User);
    EXPECT_EQ(c.Password, r.want.Password);
    EXPECT_EQ(c.Host, r.want.Host);
    EXPECT_EQ(c.Rest, r.want.Rest);
  }
}

TEST(ConnString, ParseKeepsFieldsTheTextLacks) {
  ConnString c = ParseConnString("tcp://u:p@h/r");
  c.Parse("h2");
  EXPECT_EQ(c.Scheme, "tcp");
  EXPECT_EQ(c.User, "u");
  EXPECT_EQ(c.Password, "p");
  EXPECT_EQ(c.Host, "h2");
  EXPECT_EQ(c.Rest, "r");
  c.Parse("v@h3");
  EXPECT_EQ(c.User, "v");
  EXPECT_EQ(c.Password, "p");  // no ":" in the credentials
}

}  // namespace
}  // namespace corekit
