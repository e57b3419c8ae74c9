#include "corekit/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corekit {
namespace {

struct Row {
  const char* name;
  const char* format;
  Args args;
  const char* want;
};

class Thing : public Object {};

TEST(Sprintf, VerbsFlagsWidths) {
  const Row rows[] = {
      {"plain", "abc", {}, "abc"},
      {"percent", "100%%", {}, "100%"},
      {"d", "%d", MakeArgs(42), "42"},
      {"d negative", "%d", MakeArgs(-42), "-42"},
      {"d int64 min", "%d", MakeArgs(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {"d uint64 max", "%d", MakeArgs(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {"d width", "[%5d]", MakeArgs(42), "[   42]"},
      {"d left", "[%-5d]", MakeArgs(42), "[42   ]"},
      {"d zero", "[%05d]", MakeArgs(-42), "[-0042]"},
      {"d plus", "%+d", MakeArgs(5), "+5"},
      {"d space", "% d", MakeArgs(5), " 5"},
      {"d precision", "%.3d", MakeArgs(7), "007"},
      {"d star width", "[%*d]", MakeArgs(4, 7), "[   7]"},
      {"x", "%x", MakeArgs(255), "ff"},
      {"X", "%X", MakeArgs(255), "FF"},
      {"x sharp", "%#x", MakeArgs(255), "0xff"},
      {"x zero width", "%04x", MakeArgs(10), "000a"},
      {"x negative", "%x", MakeArgs(-255), "-ff"},
      {"02X byte", "%02X", MakeArgs(static_cast<uint8_t>(7)), "07"},
      {"x string", "%x", MakeArgs("AZ"), "415a"},
      {"X string spaced", "% X", MakeArgs("AZ"), "41 5A"},
      {"o", "%o", MakeArgs(8), "10"},
      {"b", "%b", MakeArgs(5), "101"},
      {"c", "%c", MakeArgs(0x4E2D), "中"},
      {"q rune", "%q", MakeArgs(65), "'A'"},
      {"s", "%s", MakeArgs("hi"), "hi"},
      {"s width runes", "[%4s]", MakeArgs("中文"), "[  中文]"},
      {"s left", "[%-4s]", MakeArgs("ab"), "[ab  ]"},
      {"s precision", "%.2s", MakeArgs("中文字"), "中文"},
      {"s std::string", "%s", MakeArgs(std::string("x")), "x"},
      {"q", "%q", MakeArgs("a\"b\n\x01"), "\"a\\\"b\\n\\x01\""},
      {"q keeps unicode", "%q", MakeArgs("中"), "\"中\""},
      {"q invalid utf8", "%q", MakeArgs("\xff"), "\"\\xff\""},
      {"f", "%f", MakeArgs(3.5), "3.500000"},
      {"f precision", "%.2f", MakeArgs(3.14159), "3.14"},
      {"f width", "[%8.3f]", MakeArgs(-1.5), "[  -1.500]"},
      {"f zero", "%08.3f", MakeArgs(-1.5), "-001.500"},
      {"f from float", "%.1f", MakeArgs(2.25f), "2.2"},
      {"e", "%e", MakeArgs(1234.5), "1.234500e+03"},
      {"g", "%g", MakeArgs(0.0001), "0.0001"},
      {"f inf", "%f", MakeArgs(std::numeric_limits<double>::infinity()), "+Inf"},
      {"f nan", "%f", MakeArgs(std::nan("")), "NaN"},
      {"t", "%t", MakeArgs(true), "true"},
      {"v int", "%v", MakeArgs(7), "7"},
      {"v uint", "%v", MakeArgs(7u), "7"},
      {"v float", "%v", MakeArgs(0.1), "0.1"},
      {"v float integral", "%v", MakeArgs(3.0), "3"},
      {"v float big", "%v", MakeArgs(1e6), "1e+06"},
      {"v float small", "%v", MakeArgs(0.00001), "1e-05"},
      {"v float 123456", "%v", MakeArgs(123456.0), "123456"},
      {"v float neg", "%v", MakeArgs(-2.5), "-2.5"},
      {"v bool", "%v", MakeArgs(false), "false"},
      {"v text", "%v", MakeArgs("x"), "x"},
      {"v error", "%v", MakeArgs(NewError("boom")), "boom"},
      {"s error", "%s", MakeArgs(NewError("boom")), "boom"},
      {"v nil error", "%v", MakeArgs(Error()), "<nil>"},
      {"v none", "%v", Args{std::any()}, "<nil>"},
      {"s none", "%s", Args{std::any()}, "%!s(<nil>)"},
      {"v nullptr", "%v", MakeArgs(nullptr), "<nil>"},
      {"v bytes", "%v", MakeArgs(Bytes(std::string("\x01\x02"))), "[1 2]"},
      {"s bytes", "%s", MakeArgs(Bytes(std::string("ab"))), "ab"},
      {"x bytes", "%x", MakeArgs(Bytes(std::string("\x01\xfe"))), "01fe"},
      {"v list", "%v", MakeArgs(MakeArgs(1, "a")), "[1 a]"},
      {"v width", "[%3v]", MakeArgs(1), "[  1]"},
      {"p nil object", "%p", MakeArgs(ObjectPtr()), "0x0"},
      {"mixed", "%s=%d (%v)", MakeArgs("k", 3, true), "k=3 (true)"},
      {"chinese text", "获取失败:%s", MakeArgs("x"), "获取失败:x"},
      {"bad verb int", "%s", MakeArgs(5), "%!s(int64=5)"},
      {"bad verb text", "%d", MakeArgs("abc"), "%!d(string=abc)"},
      {"bad verb bool", "%d", MakeArgs(true), "%!d(bool=true)"},
      {"missing", "%d %s", MakeArgs(1), "1 %!s(MISSING)"},
      {"extra", "%d", MakeArgs(1, 2, "x"), "1%!(EXTRA int64=2, string=x)"},
      {"noverb", "abc%", {}, "abc%!(NOVERB)"},
      {"noverb after flags", "%-5", MakeArgs(1), "%!(NOVERB)%!(EXTRA int64=1)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Vsprintf(row.format, row.args), row.want);
  }
}

TEST(Sprintf, PointerOfObjectIsItsAddress) {
  auto obj = std::make_shared<Thing>();
  char want[32];
  std::snprintf(want, sizeof want, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(obj.get())));
  EXPECT_EQ(Sprintf("%p", obj), want);
  EXPECT_EQ(Sprintf("%v", std::static_pointer_cast<Object>(obj)), want);
}

struct Celsius {
  double deg;
};

TEST(Sprintf, RegisteredPrinterServesVAndS) {
  RegisterValuePrinter(typeid(Celsius), "Celsius", [](const std::any& v) {
    return FormatFloatShortest(std::any_cast<const Celsius&>(v).deg) + "C";
  });
  EXPECT_EQ(Sprintf("%v|%s|%d", Celsius{21.5}, Celsius{3}, Celsius{1}), "21.5C|3C|%!d(Celsius=1C)");
}

TEST(FormatFloatShortest, RoundTripsAndUsesExponentOutsideRange) {
  const struct {
    double v;
    const char* want;
  } rows[] = {{0, "0"},          {0.1, "0.1"},       {1.0 / 3, "0.3333333333333333"},
              {100000, "100000"}, {1e6, "1e+06"},     {1.5e-7, "1.5e-07"},
              {0.0001, "0.0001"}, {-0.5, "-0.5"},     {1e21, "1e+21"},
              {123456789.0, "1.23456789e+08"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.want);
    EXPECT_EQ(FormatFloatShortest(row.v), row.want);
  }
}

TEST(Error, NilTextCodeAndIdentity) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Error(), "");
  auto a = NewError("x", 503);
  auto b = NewError("x", 503);
  EXPECT_TRUE(a);
  EXPECT_EQ(a.Error(), "x");
  EXPECT_EQ(a.Code(), 503);
  EXPECT_EQ(a, a);
  EXPECT_FALSE(a == b) << "errors compare by identity, not text";
  EXPECT_EQ(a.WithCode(1).Code(), 1);
  EXPECT_EQ(Errorf("%s:%d", "k", 2).Error(), "k:2");
}

}  // namespace
}  // namespace corekit
