// Typed reading and writing of node values.
#include <gtest/gtest.h>

#include <cmath>

#include "corekit/test_zone.h"
#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

NodeRef Str(std::string_view s) {
  NodeRef n = NewValue(kString);
  n->SetString(s);
  return n;
}

NodeRef Dbl(double d) {
  NodeRef n = NewValue(kFloat64);
  n->SetDouble(d);
  return n;
}

// A text must be an integer as a whole to be read by IntDef, so "12.5" gives the default there but
// 12.5 as a double. Floats are truncated instead: -2.9 gives -2 and 1.5 gives 1.
TEST(ValueGetters, NumbersFromEveryKind) {
  EXPECT_EQ(Str("12")->IntDef(7), 12);
  EXPECT_EQ(Str("12.5")->IntDef(7), 7);
  EXPECT_EQ(Str("abc")->IntDef(7), 7);
  EXPECT_EQ(Str("abc")->DoubleDef(7), 7);
  EXPECT_EQ(Str("12.5")->DoubleDef(7), 12.5);
  EXPECT_EQ(Dbl(-2.9)->IntDef(0), -2);
  EXPECT_EQ(SharedConstant(kTrue)->Int(), 1);
  EXPECT_EQ(SharedConstant(kFalse)->Double(), 0);
  EXPECT_EQ(SharedConstant(kNull)->IntDef(3), 3);
  // The NaN constant is a kind of its own and gives the default, unlike a float node that holds
  // NaN, which reads as INT64_MIN in the next test.
  EXPECT_EQ(SharedConstant(kNaN)->DoubleDef(3), 3);
  EXPECT_EQ(NewValue(kObject)->IntDef(4), 4);
  NodeRef f = NewValue(kFloat32);
  f->SetFloat(1.5f);
  EXPECT_EQ(f->Int(), 1);
  EXPECT_EQ(f->Float(), 1.5f);
  EXPECT_EQ(Dbl(1e300)->Float(), INFINITY);
  NodeRef d = NewValue(kDateTime);
  d->SetTime(corekit::Time::FromUnix(2, 5));
  // A date-time reads as nanoseconds since 1970: 2 seconds and 5 nanoseconds make 2000000005.
  EXPECT_EQ(d->Int(), 2000000005);
}

// Floats beyond the 64-bit range read as the smallest integer instead of
// an undefined conversion.
TEST(ValueGetters, FloatToIntOutOfRange) {
  for (double v : {1e300, -1e300, 9223372036854775808.0, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
    SCOPED_TRACE(v);
    // The default 5 is not used, because the node does hold a number; only its value does not fit.
    EXPECT_EQ(Dbl(v)->IntDef(5), INT64_MIN);
  }
  // -2^63 lies inside the range and is converted normally; its result merely equals the
  // out-of-range one.
  EXPECT_EQ(Dbl(-9223372036854775808.0)->Int(), INT64_MIN);
  EXPECT_EQ(Dbl(9.2e18)->Int(), 9200000000000000000);
}

// A default applies to kinds without a truth value, such as the array. The text "1", the number -1
// and a float NaN are all false even though the default is true.
TEST(ValueGetters, Bools) {
  EXPECT_FALSE(SharedConstant(kFalse)->BoolDef(true));
  EXPECT_TRUE(Str("TRUE")->BoolDef(false));
  EXPECT_FALSE(Str("1")->BoolDef(true));
  EXPECT_TRUE(Dbl(0.5)->Bool());
  EXPECT_FALSE(Dbl(NAN)->BoolDef(true));
  EXPECT_TRUE(NewValue(kArray)->BoolDef(true));
  NodeRef i = NewValue(kInt);
  i->SetInt(-1);
  EXPECT_FALSE(i->BoolDef(true));
}

TEST(ValueGetters, Texts) {
  // POSIX zone texts count westward, so CST-8 is eight hours east of UTC. 1700000000 is 22:13:20
  // UTC on 14 November and therefore prints as 06:13:20 on the 15th.
  corekit::ScopedTZ tz("CST-8");
  NodeRef raw = NewValue(kString);
  raw->SetRawString("a\\nb");
  EXPECT_EQ(raw->Type(), kRawString);
  EXPECT_EQ(raw->IntDef(3), 3);
  // Reading the text decodes the escape and turns the node itself into a plain string, so this
  // getter changes the node's kind. The failed IntDef above did not stand in its way.
  EXPECT_EQ(raw->String(), "a\nb");
  EXPECT_EQ(raw->Type(), kString);
  EXPECT_EQ(Dbl(0.1)->String(), "0.1");
  EXPECT_EQ(Dbl(1e21)->String(), "1000000000000000000000");
  EXPECT_EQ(Dbl(-INFINITY)->String(), "-Inf");
  // A float NaN has a text, while the NaN constant gives the default. The null constant also has a
  // text, "null", so its default is not used.
  EXPECT_EQ(Dbl(NAN)->StringDef("d"), "NaN");
  EXPECT_EQ(SharedConstant(kNaN)->StringDef("d"), "d");
  EXPECT_EQ(SharedConstant(kNull)->StringDef("d"), "null");
  EXPECT_EQ(SharedConstant(kFalse)->String(), "false");
  NodeRef i = NewValue(kInt);
  i->SetInt(-42);
  EXPECT_EQ(i->String(), "-42");
  NodeRef d = NewValue(kDateTime);
  d->SetTime(corekit::Time::FromUnix(1700000000));
  EXPECT_EQ(d->String(), "2023-11-15 06:13:20");
  NodeRef b = NewValue(kBinary);
  b->SetBinary("\x01\xAB\xFF", true);
  EXPECT_EQ(b->String(), "Bin(01ABFF)");
  NodeRef ext = NewValue(kExt);
  // An extension node without even a type byte has nothing to print.
  EXPECT_EQ(ext->StringDef("d"), "d");
  // A container prints as indented JSON with CRLF line ends and two blanks per level.
  EXPECT_EQ(Parse(R"({"a":[1]})")->String(), "{\r\n  \"a\":[\r\n    1\r\n  ]\r\n}");
}

TEST(ValueGetters, ByPathNameAndIndex) {
  NodeRef v = Parse(R"({"a":{"b":"5"},"arr":["x",2,true],"d":"1m30s"})");
  EXPECT_EQ(v->IntByPath(0, Names{"a", "b"}), 5);
  EXPECT_EQ(v->IntByPath(9, Names{"a", "c"}), 9);
  EXPECT_EQ(v->StringByPath("none", Names{"a", "x"}), "none");
  EXPECT_EQ(v->AsInt("missing", 8), 8);
  EXPECT_EQ(v->AsString("d", ""), "1m30s");
  QvValue* arr = v->ValueByName("arr");
  EXPECT_EQ(arr->IntByIndex(5, 9), 9);
  // The element exists, so the caller's 9 is not used; the unreadable text "x" reads as 0. Only an
  // index past the end, as with 5 above, gives 9.
  EXPECT_EQ(arr->IntByIndex(0, 9), 0);
  EXPECT_EQ(arr->IntByIndex(1, 9), 2);
  EXPECT_TRUE(arr->BoolByIndex(2, false));
  EXPECT_EQ(arr->StringByIndex(7, "def"), "def");
  EXPECT_EQ(v->IntByIndex(0, 3), 0);  // an object member reads with 0 as its default
  EXPECT_EQ(v->DurationByName(5, "d"), 90 * corekit::Second);
  EXPECT_EQ(v->AsDuration(5, "nothing"), 5);
}

TEST(ValueGetters, Durations) {
  EXPECT_EQ(Str("1m30s")->Duration(5), 90000000000);
  EXPECT_EQ(Str("250ms")->Duration(5), 250000000);
  // A text needs a unit to be a duration, so "5" gives the default; "0" is accepted without one.
  EXPECT_EQ(Str("5")->Duration(7), 7);
  EXPECT_EQ(Str("0")->Duration(7), 0);
  NodeRef i = NewValue(kInt);
  i->SetInt(100);
  // An integer is taken as nanoseconds, while a float node gives the default.
  EXPECT_EQ(i->Duration(5), 100);
  EXPECT_EQ(Dbl(1.5)->Duration(5), 5);
  NodeRef raw = NewValue(kString);
  // The escape stands for h, so the text must be decoded to "1h" before it is parsed; the node is
  // a plain string afterwards.
  raw->SetRawString("1\\u0068");
  EXPECT_EQ(raw->Duration(5), corekit::Hour);
  EXPECT_EQ(raw->Type(), kString);
}

// The day-count epoch is fixed on first use for the whole process, so the
// day-count tests here keep the zone in force and check what holds in any
// zone; TDateTime's own tests pin the numbers.
TEST(DateTimeGetters, DateTimeDef) {
  EXPECT_EQ(NewValue(kObject)->DateTime(), -1);
  const double six = Str("2024-01-02 06:00:00")->DateTimeDef(0);
  // Six of 24 hours are 0.25 of a day; taking the difference cancels the epoch.
  EXPECT_DOUBLE_EQ(six - Str("2024-01-02 00:00:00")->DateTimeDef(0), 0.25);
  EXPECT_EQ(six, QvCommonLib::Time2DelphiTime(corekit::Time::Date(2024, 1, 2, 6, 0, 0, 0, corekit::Zone::Local())));
  EXPECT_EQ(Str("2024/01/02 6:00:00")->DateTimeDef(0), six);
  EXPECT_EQ(Str("2024-01-02T06:00:00Z")->DateTimeDef(0), six);  // the Z is a letter: local time
  // A date without a clock matches none of the local layouts.
  EXPECT_EQ(Str("2024-01-02")->DateTimeDef(7), 7);
  // A float node already counts as a day count and is returned unchanged.
  EXPECT_EQ(Dbl(45000.5)->DateTime(), 45000.5);
  NodeRef d = NewValue(kDateTime);
  d->SetDelphiTime(45000.5);
  EXPECT_EQ(d->Type(), kDateTime);
  EXPECT_TRUE(d->TimeValue().Equal(QvCommonLib::TDateTime(45000.5).ToTime()));
  EXPECT_TRUE(Dbl(2.25)->TimeValue().Equal(QvCommonLib::TDateTime(2.25).ToTime()));
}

// Sets the local zone eight hours east of UTC for each test, since texts without a zone and the
// abbreviation CST depend on it.
class TimeGetters : public ::testing::Test {
 protected:
  corekit::ScopedTZ tz_{"CST-8"};
};

TEST_F(TimeGetters, TimeValueDef) {
  const corekit::Time def = corekit::Time::FromUnix(7);
  const corekit::Time utc = Str("2024-01-02T03:04:05Z")->TimeValueDef(def);
  EXPECT_EQ(utc.Unix(), corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::UTC()).Unix());
  // The Z form keeps UTC as its zone, so the hour is 3 and not the local 11.
  EXPECT_EQ(utc.Hour(), 3);
  // 1704164645 is 2024-01-02 03:04:05 UTC. The other values follow from the offsets: +08:00 takes
  // off 28800 seconds, -01:30 adds 5400 and -0700 adds 25200. The local and CST rows say 11:04:05
  // and so come back to the same instant.
  struct Row {
    const char* text;
    int64_t unix;
    int32_t nsec;
  } rows[] = {
      {"2024-01-02T03:04:05+08:00", 1704135845, 0},
      {"2024-01-02T03:04:05.25-01:30", 1704170045, 250000000},
      {"2024-01-02 11:04:05", 1704164645, 0},
      {"2024/01/02 11:04:05", 1704164645, 0},
      {"\"2024-01-02T03:04:05.123456789Z\"", 1704164645, 123456789},
      {"\"Tuesday, 02-Jan-24 03:04:05 UTC\"", 1704164645, 0},
      {"\"Tue, 02 Jan 2024 11:04:05 CST\"", 1704164645, 0},
      {"\"Tue, 02 Jan 2024 03:04:05 -0700\"", 1704189845, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const corekit::Time t = Str(row.text)->TimeValueDef(def);
    EXPECT_EQ(t.Unix(), row.unix);
    EXPECT_EQ(t.Nanosecond(), row.nsec);
  }
  // Month 13 has the right number of digits and is refused only by the range check.
  EXPECT_EQ(Str("2024-13-02T03:04:05Z")->TimeValueDef(def), def);
  EXPECT_EQ(Str("yesterday")->TimeValueDef(def), def);
  NodeRef i = NewValue(kInt);
  i->SetInt(1500000000);
  // 1500000000 nanoseconds are one second and 500000000 nanoseconds.
  EXPECT_EQ(i->TimeValue().Nanosecond(), 500000000);
  EXPECT_TRUE(i->TimeValue().Location().IsLocal());
  EXPECT_TRUE(SharedConstant(kTrue)->TimeValue().IsZero());
}

// One node goes through all the setters, so each has to replace the kind the one before it left.
TEST(ValueSetters, KindsFollowTheValue) {
  NodeRef n = Str("x");
  n->SetDouble(2.5);
  EXPECT_EQ(n->Type(), kFloat64);
  n->SetInt(3);
  EXPECT_EQ(n->Type(), kInt);
  n->SetFloat(0.5f);
  EXPECT_EQ(n->Type(), kFloat32);
  n->SetBool(false);
  EXPECT_EQ(n->Type(), kFalse);
  // The node took on the kind kFalse itself and stays writable, unlike the shared constant of that
  // kind.
  EXPECT_FALSE(n->ReadOnly());
  n->SetTime(corekit::Time::FromUnix(1));
  EXPECT_EQ(n->Type(), kDateTime);
  n->SetDouble(45000.25);  // a day count on a date-time node
  EXPECT_EQ(n->Type(), kDateTime);
  EXPECT_TRUE(n->TimeValue().Equal(QvCommonLib::TDateTime(45000.25).ToTime()));
  // The shared constant ignores the setter; a change would show in each tree that refers to it.
  SharedConstant(kFalse)->SetBool(true);
  EXPECT_EQ(SharedConstant(kFalse)->Type(), kFalse);
}

TEST(ValueSetters, MembersAndElements) {
  NodeRef v = NewValue(kObject);
  v->SetKeyString("s", "text");
  v->SetKeyInt("i", 1);
  v->SetKeyFloat("f", 0.5f);
  v->SetKeyDouble("d", 1.25);
  v->SetKeyBool("b", true);
  v->SetKeyTime("t", corekit::Time::FromUnix(1));
  EXPECT_EQ(Compact(v.get()), R"({"s":"text","i":1,"f":0.5,"d":1.25,"b":true,"t":"/Date(1000)/"})");
  // A bool member is stored as the shared constant itself, not as a node of its own.
  EXPECT_EQ(v->ValueByName("b"), SharedConstant(kTrue));
  // Setting an existing key replaces the value along with its kind.
  v->SetKeyInt("s", 2);
  EXPECT_EQ(v->ValueByName("s")->Type(), kInt);

  NodeRef a = Parse("[true,1]");
  a->SetIndexBool(0, false);
  EXPECT_EQ(a->ValueByIndex(0), SharedConstant(kFalse));
  a->SetIndexBool(1, true);
  // An index past the end appends, so 9 makes a third element. That one is a writable node of its
  // own, whereas element 0 became the shared constant.
  a->SetIndexBool(9, true);
  EXPECT_EQ(Compact(a.get()), "[false,true,true]");
  EXPECT_FALSE(a->ValueByIndex(2)->ReadOnly());
  a->SetIndexString(0, "s");
  // Index -1 appends as well, putting 5 at index 3. Indexes 1 and 2 are then overwritten in place,
  // and 7 appends the time as the fifth element.
  a->SetIndexInt(-1, 5);
  a->SetIndexDouble(1, 0.25);
  a->SetIndexFloat(2, 2);
  a->SetIndexTime(7, corekit::Time::FromUnix(2));
  EXPECT_EQ(Compact(a.get()), R"(["s",0.25,2,5,"/Date(2000)/"])");
}

}  // namespace
}  // namespace qvsvalue
