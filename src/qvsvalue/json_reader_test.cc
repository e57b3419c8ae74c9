/*
 * Checks the trees the JSON reader builds and the exact text of its errors. ReadError fetches the
 * message of a failing read and Msg composes the expected one from an excerpt and an error kind,
 * so a table row pins both the kind and the position. NewValueFromJson is run with and without an
 * arena and with and without sharing; LoadFromJson is called directly only in the depth test.
 * Tests that ask for an arena release the resulting tree, unless it is a shared constant.
 */
#include "qvsvalue/json_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "qvsvalue/value_cache.h"
#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

// Reads without arena or sharing. A tree where a failure was expected is reported, yet the message
// is still returned for comparison.
std::string ReadError(std::string_view text) {
  auto [v, err] = NewValueFromJson(text, false, false);
  EXPECT_FALSE(v);
  return err.Error();
}

// The sentence is spelled out here and not taken from ErrorParseJson, so a change to its format
// makes the tests fail.
std::string Msg(std::string_view excerpt, JsonErrType t) {
  return "解析在数据" + std::string(excerpt) + "处发生错误：" + String(t);
}

// In the 32-byte row one blank, 30 letters and the brace fill the excerpt exactly; one more letter
// in the next row pushes the brace out. The rows from "nul" on expect bare texts, as bad words and
// tokens are reported without a position.
TEST(JsonReader, ErrorTable) {
  struct Row {
    const char* name;
    std::string text;
    std::string want;
  } rows[] = {
      {"empty", "", Msg("", kErrObjectEnd)},
      {"blank", "   ", Msg("", kErrObjectEnd)},
      {"object open", "{", Msg("", kErrObjectEnd)},
      {"object blanks", "{  \r\n", Msg("  \r\n", kErrObjectEnd)},
      {"first key unquoted", "{ a:1}", Msg("a:1}", kErrKeyStart)},
      {"trailing comma", R"({"a":1,})", Msg("}", kErrKeyStart)},
      {"later key unquoted", R"({"a":1,  x:2})", Msg(" x:2}", kErrKeyStart)},
      {"ended after comma", R"({"a":1,)", Msg("", kErrKeyStart)},
      {"no colon", R"({"a" 1})", Msg(" 1}", kErrKeySeparator)},
      {"ended after member", R"({"a":1)", Msg("", kErrObjectEnd)},
      {"blank after member", R"({"a":1  )", Msg("  ", kErrObjectEnd)},
      {"no comma in object", R"({"a":1 "b":2})", Msg(" \"b\":2}", kErrValueSeparator)},
      {"no value", R"({"a":)", Msg("", kErrObjectEnd)},
      {"array open", "[", Msg("", kErrArrayEnd)},
      {"array blanks", "[ \t", Msg(" \t", kErrArrayEnd)},
      {"ended after element", "[1", Msg("", kErrArrayEnd)},
      {"no comma in array", "[1 2]", Msg(" 2]", kErrValueSeparator)},
      {"no comma, no blank", "[1\"x\"]", Msg("\"x\"]", kErrValueSeparator)},
      {"ended after array comma", "[1,", Msg("", kErrObjectEnd)},
      {"raw tab", "\"ab\tc\"", Msg("\tc\"", kErrUnknown)},
      {"unterminated", "\"abc", Msg("abc", kErrKeyStart)},
      {"bad escape", R"("a\qb")", Msg(R"(\qb")", kErrKeyStart)},
      {"short unicode", R"("a\u12")", Msg(R"(\u12")", kErrKeyStart)},
      {"backslash last", "\"ab\\", Msg("\\", kErrKeyStart)},
      {"unterminated after escape", R"("a\nb)", Msg(R"(a\nb)", kErrKeyStart)},
      {"bytes after value", "nullx", Msg("x", kErrUnknown)},
      {"blank and bytes after", "{} x", Msg(" x", kErrUnknown)},
      {"excerpt is 32 bytes", R"({"a":1 xxxxxxxxxxyyyyyyyyyyzzzzzzzzzz})",
       Msg(" xxxxxxxxxxyyyyyyyyyyzzzzzzzzzz}", kErrValueSeparator)},
      {"excerpt cut", R"({"a":1 xxxxxxxxxxyyyyyyyyyyzzzzzzzzzzw})",
       Msg(" xxxxxxxxxxyyyyyyyyyyzzzzzzzzzzw", kErrValueSeparator)},
      {"nul", "nul", "无效的Json"},
      {"tru", "[tru]", "无效的Json"},
      {"fals", "fals", "无效的Json"},
      {"in", "in", "无效的Json格式"},
      {"word", "[1,xyz]", "无效的Json格式"},
      {"array trailing comma", "[1,]", "无效的Json格式"},
      {"byte order mark", "\xEF\xBB\xBF{}", "无效的Json格式"},
      {"single quotes", "['a']", "无效的Json格式"},
  };
  for (const Row& row : rows) {
    // All rows share one assertion, so the trace is what tells which row failed.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadError(row.text), row.want);
  }
}

TEST(JsonReader, ErrorParseJsonText) {
  ErrorParseJson e{kErrKeySeparator, 0, " 1}"};
  EXPECT_EQ(e.Error(), "解析在数据 1}处发生错误：缺少键值分隔符：");
  // The reader raises none of these three kinds, so the table above cannot cover their texts.
  EXPECT_STREQ(String(kErrKeyEnd), "缺少键值结束的\"");
  EXPECT_STREQ(String(kErrStringStart), "缺少字符串开始\"");
  EXPECT_STREQ(String(kErrStringEnd), "缺少字符串结束\"");
  EXPECT_STREQ(String(static_cast<JsonErrType>(42)), "未知的错误");
}

// Outside input cannot drive the recursion past the depth bound.
TEST(JsonReader, NestingDepthIsBounded) {
  // Exactly at the bound, which still has to be accepted.
  const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(Parse(ok));
  const std::string deep(100000, '[');
  // Reading stops at the first bracket past the bound with far more than 32 left, so the excerpt
  // is all brackets.
  EXPECT_EQ(ReadError(deep), Msg(std::string(32, '['), kErrUnknown));
  std::string objects;
  // Ten levels too many leave 50 bytes at the failing brace. The excerpt takes 32 of them: six
  // whole 5-byte pieces and two bytes.
  for (int i = 0; i < kMaxJsonDepth + 10; i++) objects += "{\"a\":";
  auto [v, err] = NewValueFromJson(objects, true, false);
  EXPECT_EQ(err.Error(), Msg("{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"", kErrUnknown));
  NodeRef node = NewValue(kObject);
  EXPECT_EQ(node->LoadFromJson(deep, false).Error(), Msg(std::string(32, '['), kErrUnknown));
}

// Malformed tokens keep the kind their characters suggest: "+5" and "1-2" are the integer 0, "1."
// and ".5" the float 0. The 20-digit number is beyond 9223372036854775807 and so becomes a float.
TEST(JsonReader, NumberForms) {
  struct Row {
    const char* text;
    ValueType kind;
    double value;
  } rows[] = {
      {"123", kInt, 123},        {"-5", kInt, -5},          {"-0", kInt, 0},
      {"+5", kInt, 0},           {"1-2", kInt, 0},          {"--1", kInt, 0},
      {"12345678901234567890", kFloat64, 12345678901234567890.0},
      {"-1000000000000000000000", kFloat64, -1e21},
      {"-1.5", kFloat64, -1.5},  {"1e5", kFloat64, 1e5},    {"2E-3", kFloat64, 0.002},
      {"1.", kFloat64, 0},       {"1.e2", kFloat64, 100},   {".5", kFloat64, 0},
      {"1e400", kFloat64, INFINITY}, {"-1e400", kFloat64, -INFINITY},
      {"NaN", kNaN, 0},          {"nan", kNaN, 0},          {"INF", kInf, 0},
      {"-Inf", kInf, 0},         {"+inf", kInf, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    NodeRef v = Parse(std::string("[") + row.text + "]");
    ASSERT_TRUE(v);
    QvValue* n = v->ValueByIndex(0);
    EXPECT_EQ(n->Type(), row.kind);
    // The value column is unused for these two; comparing addresses shows that no node was made
    // for them.
    if (row.kind == kNaN || row.kind == kInf) {
      EXPECT_EQ(n, SharedConstant(row.kind));
    } else {
      // The default -7 matches no expected value, so a failed conversion cannot pass as 0.
      EXPECT_EQ(n->DoubleDef(-7), row.value);
    }
  }
}

TEST(JsonReader, LiteralsAreSharedAndWordsReadOnlyTheirBytes) {
  NodeRef v = Parse(R"([true,false,null,nan])");
  EXPECT_EQ(v->ValueByIndex(0), SharedConstant(kTrue));
  EXPECT_EQ(v->ValueByIndex(1), SharedConstant(kFalse));
  EXPECT_EQ(v->ValueByIndex(2), SharedConstant(kNull));
  EXPECT_EQ(v->ValueByIndex(3), SharedConstant(kNaN));
  // The word ends after its four bytes; the x fails as a byte after the value.
  EXPECT_EQ(ReadError("truex"), Msg("x", kErrUnknown));
  // Even with an arena requested, a literal gives the constant, so there is no tree to free
  // afterwards.
  auto [t, err] = NewValueFromJson(" true ", true, false);
  EXPECT_FALSE(err);
  EXPECT_EQ(t.get(), SharedConstant(kTrue));
}

TEST(JsonReader, DuplicateKeysAreKept) {
  NodeRef v = Parse(R"({"a":1,"a":2})");
  EXPECT_EQ(v->Count(), 2);
  EXPECT_EQ(v->KeyNameByIndex(0), "a");
  EXPECT_EQ(v->KeyNameByIndex(1), "a");
  // Lookup by name finds the first of the two members.
  EXPECT_EQ(v->ValueByName("a")->Int(), 1);
  EXPECT_EQ(Compact(v.get()), R"({"a":1,"a":2})");
}

TEST(JsonReader, DateTextsBecomeDateTimes) {
  // The js delimiter is needed because the text contains )" itself, which would end a plain raw
  // string.
  NodeRef v = Parse(R"js({"/Date(1700000000000)/":"/Date(1700000000000)/","b":"Date(1700000000)","c":"Date(x)"})js");
  EXPECT_EQ(v->KeyNameByIndex(0), "/Date(1700000000000)/");
  QvValue* a = v->ValueByIndex(0);
  EXPECT_EQ(a->Type(), kDateTime);
  // 1700000000000 ms are 1700000000 s, expected here in nanoseconds.
  EXPECT_EQ(a->Int(), 1700000000LL * 1000000000LL);
  EXPECT_EQ(v->ValueByName("b")->Type(), kDateTime);
  EXPECT_EQ(v->ValueByName("c")->Type(), kString);
}

TEST(JsonReader, Escapes) {
  NodeRef v = Parse(R"(["\ud83d\ude00","\ud83d","\ud83dx","\u00e9\/\"\\\b\f\n\r\t","a\u0000b","\ude00\ud83d"])");
  EXPECT_EQ(v->StringByIndex(0, ""), "\xF0\x9F\x98\x80");
  EXPECT_EQ(v->StringByIndex(1, ""), "\xEF\xBF\xBD");
  EXPECT_EQ(v->StringByIndex(2, ""), "\xEF\xBF\xBDx");
  EXPECT_EQ(v->StringByIndex(3, ""), "\xC3\xA9/\"\\\b\f\n\r\t");
  // The length is given because the text has a zero byte in the middle, where a plain literal
  // would end.
  EXPECT_EQ(v->StringByIndex(4, ""), std::string("a\0b", 3));
  EXPECT_EQ(v->StringByIndex(5, ""), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // After the first backslash raw control bytes pass.
  EXPECT_EQ(Parse("\"\\n\t\"")->String(), "\n\t");
}

TEST(JsonReader, SharingModeRefersToTheInput) {
  const std::string text = R"({"key":"value","e\n":"a text that is long enough","x":"esc\"aped"})";
  // Compares addresses, not content, to tell borrowed text from copied text.
  const auto inside = [&](std::string_view s) {
    return s.data() >= text.data() && s.data() < text.data() + text.size();
  };
  for (bool arena : {false, true}) {
    SCOPED_TRACE(arena);
    auto [v, err] = NewValueFromJson(text, arena, true);
    ASSERT_FALSE(err);
    EXPECT_TRUE(inside(v->KeyNameByIndex(0)));
    // In the raw literal this key holds a backslash and an n, so it had to be decoded and cannot
    // lie in the input.
    EXPECT_FALSE(inside(v->KeyNameByIndex(1)));
    EXPECT_EQ(v->KeyNameByIndex(1), "e\n");
    EXPECT_EQ(v->StringByName("x", ""), "esc\"aped");
    auto [copy, err2] = NewValueFromJson(text, arena, false);
    EXPECT_FALSE(inside(copy->KeyNameByIndex(0)));
    EXPECT_EQ(Compact(copy.get()), Compact(v.get()));
    FreeValue(copy.get());
    FreeValue(v.get());
  }
}

TEST(JsonReader, ArenaTreesAreRootedAndReleasedOnFailure) {
  auto [v, err] = NewValueFromJson(R"({"a":[1,"a string longer than fifteen"]})", true, false);
  ASSERT_FALSE(err);
  ASSERT_NE(v->ValueCache(), nullptr);
  // The object, the array, the number and the string; the key is not a node.
  EXPECT_EQ(v->ValueCache()->Count(), 4u);
  EXPECT_EQ(v->ValueByPath(Names{"a", "1"})->String(), "a string longer than fifteen");
  FreeValue(v.get());
  // Fails with several nodes already taken from the arena.
  auto [bad, err2] = NewValueFromJson(R"({"a":[1,2,)", true, false);
  EXPECT_FALSE(bad);
  EXPECT_TRUE(err2);
  // Unlike a word, a number at the root takes a node, so this result has an arena and must be
  // freed.
  auto [num, err3] = NewValueFromJson("42", true, false);
  EXPECT_EQ(num->Int(), 42);
  EXPECT_NE(num->ValueCache(), nullptr);
  FreeValue(num.get());
}

}  // namespace
}  // namespace qvsvalue
