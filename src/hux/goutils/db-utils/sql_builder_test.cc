/*
 * Pins the exact text that SQLBuilder writes, down to doubled spaces, by running small lambdas on
 * a fresh builder and comparing String() with the wanted text. A second test follows Whereflag
 * through Reset and the CheckWhere calls. A third passes pair lists of odd length and expects a
 * panic that leaves the text empty.
 */
#include "hux/goutils/db-utils/sql_builder.h"

#include <gtest/gtest.h>

#include "corekit/catch_panic.h"

namespace db_utils {
namespace {

// Some cases look alike but differ: Equal with an empty value gives "a IS NULL", EqualNull gives
// "a is null". Fields keeps an empty name, so "a", "", "b" becomes "a,,b", while FieldsPrefix
// drops it, cuts its entries at commas and trims them.
TEST(SQLBuilderTest, ConditionVerbs) {
  struct Case {
    const char* name;
    std::function<void(SQLBuilder&)> build;
    std::string want;
  } cases[] = {
      {"equal none", [](SQLBuilder& b) { b.Equal("a", {}); }, "a IS NULL"},
      {"not equal none", [](SQLBuilder& b) { b.NotEqual("a", {}); }, "a IS NOT NULL"},
      {"equal null", [](SQLBuilder& b) { b.EqualNull("a"); }, "a is null"},
      {"equal text", [](SQLBuilder& b) { b.Equal("a", std::string("x'y")); }, "a='x''y'"},
      {"and equal", [](SQLBuilder& b) { b.AndEqual("a", int64_t{1}); }, " AND a=1"},
      {"between", [](SQLBuilder& b) { b.Between("a", int64_t{1}, int64_t{5}); }, "a BETWEEN 1 AND 5"},
      {"fields", [](SQLBuilder& b) { b.Fields({"a", "", "b"}); }, "a,,b"},
      {"fields prefix", [](SQLBuilder& b) { b.FieldsPrefix("t.", {" a , b ", "", "c"}); }, "t.a, t.b, t.c"},
      {"where and", [](SQLBuilder& b) { b.CheckWhereAnd().CheckWhereAnd(); }, " WHERE  AND "},
      {"check and on empty", [](SQLBuilder& b) { b.CheckAnd(); }, ""},
      {"multi or str",
       [](SQLBuilder& b) { b.EqualFieldMultiOrStr("f", "1|%NULL%", "|"); },
       "f='1' OR f is null"},
      {"multi or", [](SQLBuilder& b) { b.EqualMultiOr(int64_t{3}, {"a", "b"}); }, "a=3 OR b=3"},
      {"like or", [](SQLBuilder& b) { b.LikeOr(std::string("%x%"), {"a", "b"}); }, "a like '%x%' OR b like '%x%'"},
      {"limit", [](SQLBuilder& b) { b.Limit(0, 20); }, " LIMIT 0, 20 "},
      {"values", [](SQLBuilder& b) { b.EqualValues(corekit::MakeArgs("a", 1, 5, 6, "b", "x")); }, "a=1 AND b='x'"},
      {"sql values", [](SQLBuilder& b) { b.WriteSqlValues(",", "=", {"a", "b+1", "c", "NOW()"}); }, "a=b+1,c=NOW()"},
      {"begin with quote", [](SQLBuilder& b) { b.BeginWith("n", "O'H\\"); }, "n LIKE 'O''H\\\\%'"},
      {"contain", [](SQLBuilder& b) { b.Contain("n", "a_b"); }, "n LIKE '%a_b%'"},
      {"update set",
       [](SQLBuilder& b) { b.Update("t").Set(corekit::MakeArgs("a", true)).Where().Equal("id", int64_t{2}); },
       "UPDATE t  SET a=1 WHERE id=2"},
      {"select", [](SQLBuilder& b) { b.SelectFields({"a", "b"}).From("t").OrderBy().Desc("a"); },
       "SELECT a,b FROM t ORDER BY a DESC"},
      {"groups", [](SQLBuilder& b) { b.GBegin().EqualAny().Or().IsNullOrEmpty("x").GEnd(); },
       "( 1=1  OR (x IS NULL OR x=''))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQLBuilder b;
    c.build(b);
    EXPECT_EQ(b.String(), c.want);
    // A GBegin has to be matched by a GEnd within the same case.
    EXPECT_EQ(b.groupLevel, 0);
  }
}

TEST(SQLBuilderTest, WhereFlagFollowsResetAndWhere) {
  SQLBuilder b;
  b.Reset("select * from t where a=1");
  EXPECT_EQ(b.Whereflag, 1);
  // With the flag at 1, CheckWhereAnd joins with " AND " instead of opening a second WHERE.
  b.CheckWhereAnd().Equal("b", int64_t{2});
  EXPECT_EQ(b.String(), "select * from t where a=1 AND b=2");
  b.Reset("");
  EXPECT_EQ(b.Whereflag, 0);
  EXPECT_EQ(b.Len(), 0);
  bool called = false;
  // Two calls in a row, the first with a null callback, leave a single " WHERE "; the callback
  // writes nothing itself.
  b.CheckWhere(nullptr).CheckWhere([&](SQLBuilder&) { called = true; });
  EXPECT_TRUE(called);
  EXPECT_EQ(b.String(), " WHERE ");
}

// The empty text after both throws shows that the length is checked before anything is written.
TEST(SQLBuilderTest, OddPairListsPanic) {
  SQLBuilder b;
  EXPECT_THROW(b.Values(",", "=", corekit::MakeArgs("a")), corekit::Panic);
  EXPECT_THROW(b.WriteSqlValues(",", "=", {"a"}), corekit::Panic);
  EXPECT_EQ(b.String(), "");
}

}  // namespace
}  // namespace db_utils
