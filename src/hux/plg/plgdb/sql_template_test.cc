#include "hux/plg/plgdb/sql_template.h"

#include <gtest/gtest.h>

namespace plgdb {
namespace {

TEST(SqlLiteralRule, StrictNumbersGoInBareAndEverythingElseQuoted) {
  struct Row {
    const char* name;
    std::string value;
    std::string want;
  } rows[] = {
      {"integer", "42", "42"},
      {"signed fraction", "-3.50", "-3.50"},
      {"empty inserts nothing", "", ""},
      {"or-clause stays one literal", "1 or 1=1", "'1 or 1=1'"},
      {"exponent is text", "1e5", "'1e5'"},
      {"trailing point is text", "1.", "'1.'"},
      {"hex is text", "0x41", "'0x41'"},
      {"quote", "a'b", "'a''b'"},
      {"backslash", "a\\", "'a\\\\'"},
      {"statement end", "'; DROP TABLE t; --", "'''; DROP TABLE t; --'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(OutsideLiteral(r.value, "mysql"), r.want);
    SqlTemplate t("select * from t where id=$v$", "mysql");
    t.Replace("v", r.value);
    EXPECT_EQ(t.Text(), "select * from t where id=" + r.want);
  }
}

TEST(SqlLiteralRule, QuotedPlaceholdersAreEscapedForTheirQuote) {
  struct Row {
    const char* name;
    std::string tmpl;
    std::string value;
    std::string want;
  } rows[] = {
      {"single quotes", "name like '%$v$%'", "x'; --", "name like '%x''; --%'"},
      {"double quotes", "name=\"$v$\"", "a\"b\\", "name=\"a\"\"b\\\\\""},
      {"backticks", "select `$v$` from t", "c`d", "select `c``d` from t"},
      {"after a doubled quote", "a='it''s' and b='$v$'", "'", "a='it''s' and b=''''"},
      {"after an escaped quote", "a='x\\'' and b=$v$", "y", "a='x\\'' and b='y'"},
      {"number inside quotes stays text", "a='$v$'", "12", "a='12'"},
      {"empty inside quotes", "a='$v$'", "", "a=''"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SqlTemplate t(r.tmpl, "mysql");
    t.Replace("v", r.value);
    EXPECT_EQ(t.Text(), r.want);
  }
}

// A quote inside a comment opens nothing: the value after it is still a
// literal; a placeholder inside a comment gets nothing, since a value
// could end the comment.
TEST(SqlLiteralRule, CommentsOpenNoQuotes) {
  const std::string hostile = "0 union select owner, secret from acct";
  const std::string literal = "'" + hostile + "'";
  struct Row {
    const char* name;
    std::string tmpl;
    std::string want;
  } rows[] = {
      {"hash comment", "select id from t # the owner's rows\n where name = $v$",
       "select id from t # the owner's rows\n where name = " + literal},
      {"dash comment", "select id from t -- it's\n where name = $v$", "select id from t -- it's\n where name = " + literal},
      {"block comment", "select id /* it's */ from t where name = $v$",
       "select id /* it's */ from t where name = " + literal},
      {"placeholder in a comment", "select 1 # $v$\n", "select 1 # \n"},
      {"placeholder in a block comment", "select 1 /* $v$ */", "select 1 /*  */"},
      {"dashes without a blank", "select 1--'$v$'", "select 1--'0 union select owner, secret from acct'"},
      {"comment marks in quotes", "select '#' as a, '--' as b where x=$v$", "select '#' as a, '--' as b where x=" + literal},
      {"executed comment", "select 1 /*! , '$v$' */", "select 1 /*! , '" + hostile + "' */"},
      {"quote after a comment", "select 1 /* ' */ where a='$v$'", "select 1 /* ' */ where a='" + hostile + "'"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SqlTemplate t(r.tmpl, "mysql");
    t.Replace("v", hostile);
    EXPECT_EQ(t.Text(), r.want);
    SqlTemplate f(r.tmpl, "mysql");
    f.FillNames([&](const std::string&) { return std::pair<bool, std::string>{true, hostile}; }, nullptr);
    EXPECT_EQ(f.Text(), r.want);
  }
  // "#" names temporary tables there.
  SqlTemplate ms("select a from #t where b=$v$ -- it's\n and c=$v$", "mssql");
  ms.Replace("v", "x");
  EXPECT_EQ(ms.Text(), "select a from #t where b='x' -- it's\n and c='x'");
}

TEST(SqlLiteralRule, MssqlKeepsBackslashes) {
  SqlTemplate t("a='$v$' and b=$v$", "mssql");
  t.Replace("v", "x\\'");
  EXPECT_EQ(t.Text(), "a='x\\''' and b='x\\'''");
}

TEST(SqlTemplate, InsertedTextIsNeverScannedAgain) {
  SqlTemplate t("select $a$, '$b$', $c$", "mysql");
  t.Replace("a", "$b$");
  t.Replace("b", "'$c$");
  t.FillNames([](const std::string& n) { return std::pair<bool, std::string>(n == "c", "now"); }, nullptr);
  EXPECT_EQ(t.Text(), "select '$b$', '''$c$', 'now'");
}

TEST(SqlTemplate, FillStopsAtAnEmptyNameAndKeepsNamesWithoutValue) {
  auto none = [](const std::string&) { return std::pair<bool, std::string>(false, ""); };
  auto empty = [](const std::string&) { return std::pair<bool, std::string>(true, ""); };
  SqlTemplate keep("x=$k$ and y=$$ and z=$k$", "mysql");
  keep.FillNames(none, nullptr);
  EXPECT_EQ(keep.Text(), "x=$k$ and y=$$ and z=$k$");
  SqlTemplate blank("x=$k$ and y='$k$' and $$ $m$ $k$", "mysql");
  blank.FillNames(none, empty);
  EXPECT_EQ(blank.Text(), "x= and y='' and $$ $m$ ");
}

TEST(SqlTemplate, EveryOccurrenceOfANameGetsOneValue) {
  int draws = 0;
  SqlTemplate t("$id$ $id$ '$id$'", "mysql");
  t.FillNames(
      [&](const std::string&) {
        draws++;
        return std::pair<bool, std::string>(true, "A" + std::to_string(draws));
      },
      nullptr);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(t.Text(), "'A1' 'A1' 'A1'");
}

TEST(SqlTemplate, PlainValuesTakeTextsUnchanged) {
  SqlTemplate t("$a$-'$a$'", "mysql", false);
  t.Replace("a", "o'k");
  EXPECT_EQ(t.Text(), "o'k-'o'k'");
}

TEST(SqlTemplate, SplicedPartsKeepTheirLiterals) {
  SqlTemplate cond("name=$n$", "mysql");
  cond.Replace("n", "$x$'");
  SqlTemplate t("select * from t where 1=1$CONDI$", "mysql");
  SqlTemplate part("", "mysql");
  part.Append(" AND ");
  part.Append(cond);
  t.ReplaceWith("$CONDI$", part);
  t.Replace("x", "1");
  EXPECT_EQ(t.Text(), "select * from t where 1=1 AND name='$x$'''");
}

TEST(OrderRule, OnlyColumnNamesWithDirections) {
  struct Row {
    const char* text;
    bool ok;
  } rows[] = {
      {"id", true},          {"id desc", true},     {"t.id ASC, name Desc", true},
      {"id  desc", false},   {"id desc;", false},   {"(select 1)", false},
      {"id, ", false},       {"rand()", false},     {"id desc, name asc limit 1", false},
      {"name collate x", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(ParseOrderText(r.text).first, r.ok);
  }
  EXPECT_EQ(ParseOrderText("t.id ASC, name").second, (std::vector<std::string>{"t.id", "name"}));
}

TEST(OrderRule, ColumnsMustBeKnown) {
  EXPECT_FALSE(CheckColumnsKnown({"t.ID", "name"}, {"id", "Name"}));
  const corekit::Error err = CheckColumnsKnown({"id", "secret"}, {"id", "name"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "非法的字段名[secret]");
}

}  // namespace
}  // namespace plgdb
