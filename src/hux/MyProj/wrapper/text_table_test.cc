/*
 * Runs both table functions on small texts and compares the returned row count and the target's
 * JSON. The stream cases are a table of inputs, mostly about which "#" lines act as directives.
 * The other tests cover long lines, carriage returns and cutting by character.
 */
#include "hux/MyProj/wrapper/text_table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "hux/MyProj/wrapper/sv_testing.h"

namespace wrapper {
namespace {

// rows is checked apart from want, so that the returned count is compared with what was really
// appended.
struct Case {
  const char* name;
  const char* text;
  const char* want;
  int64_t rows;
};

TEST(TextReader2SVArray, Directives) {
  const Case cases[] = {
      {"header after the directive", "#head-after=\nid,name\n1, a\n2,b,c\n",
       R"([{"id":"1","name":"a"},{"id":"2","name":"b,c"}])", 2},
      {"default separator", "x;y", R"([{"0":"x;y"}])", 1},
      {"semicolon separator", "#column-spliter=;\nx;y\n", R"([{"0":"x","1":"y"}])", 1},
      {"escaped tab", "#column-spliter=\\t\nx\ty\r\n", R"([{"0":"x","1":"y"}])", 1},
      {"blanks around = make a comment", "#column-spliter = ;\nx;y\n", R"([{"0":"x;y"}])", 1},
      {"blank before # makes a comment", " #column-spliter=;\nx;y\n", R"([{"0":"x;y"}])", 1},
      {"head-after no", "#head-after=no\na,b\n", R"([{"0":"a","1":"b"}])", 1},
      {"blank lines and a last line without end", "\n   \n\t\na,b\n\nc", R"([{"0":"a","1":"b"},{"0":"c"}])", 2},
      {"comments", "# just words\n#other=1\nz\n", R"([{"0":"z"}])", 1},
      {"repeated header name", "#head-after\nk,k\n1,2\n", R"([{"k":"2"}])", 1},
      {"short header", "#head-after=true\nk\n1,2\n", R"([{"k":"1,2"}])", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    // Starts as an object, to show that the first appended row makes it an array.
    SuperValue target = NewSVObject();
    EXPECT_EQ(TextReader2SVArray(in, target), c.rows);
    EXPECT_EQ(J(target), c.want);
  }
}

TEST(TextReader2SVArray, LongLinesAreWhole) {
  // Two pieces of 10000 characters: a line must not be split or shortened at some buffer size.
  std::string line(10000, 'a');
  std::istringstream in(line + "," + line + "\n");
  SuperValue target = NewSVArray();
  EXPECT_EQ(TextReader2SVArray(in, target), 1);
  EXPECT_EQ(target.ValueByPath("0.1").String().size(), 10000u);
}

TEST(TextData2SVArray, RowsAndColumns) {
  SuperValue t = NewSVArray();
  // The header is not counted; the two rows are "1,2" and the empty one after the last line end,
  // which gives {"a":""}.
  EXPECT_EQ(TextData2SVArray("a,b\n1,2\n", t, "\n", ",", true), 2);
  EXPECT_EQ(J(t), R"([{"a":"1","b":"2"},{"a":""}])");

  SuperValue crlf = NewSVArray();
  EXPECT_EQ(TextData2SVArray("a,b\r\n1, 2\r\n", crlf, "\n", ",", true), 2);
  EXPECT_EQ(crlf.ValueByIndex(0).KeyNameByIndex(1), "b\r");  // header names are not trimmed
  // The key keeps its CR, while the value " 2\r" is trimmed to "2".
  EXPECT_EQ(crlf.ValueByIndex(0).StringByName("b\r", ""), "2");

  SuperValue plain = NewSVArray();
  EXPECT_EQ(TextData2SVArray("x|y", plain, ";", "|", false), 1);
  EXPECT_EQ(J(plain), R"([{"0":"x","1":"y"}])");

  SuperValue chars = NewSVArray();
  // The cut is by character and not by byte: the second one takes three bytes in UTF-8 and stays
  // whole.
  EXPECT_EQ(TextData2SVArray("a名", chars, "\n", "", false), 1);
  EXPECT_EQ(J(chars), R"([{"0":"a","1":"名"}])");
}

}  // namespace
}  // namespace wrapper
