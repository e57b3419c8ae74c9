/*
 * Checks the level filter, the joining and filling of message texts, and the source text of a call
 * site. The source tests compare against the line number carried by the same location, so moving
 * code in this file does not break them.
 */
#include "hux/goutils/utils/log_record.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

// The operations 0 and 9 name no filter, so level 0 passes even with filter level 6.
TEST(IsFilter, EveryOperation) {
  struct Row {
    LogOp op;
    LogLevel filter, level;
    bool passes;
  } rows[] = {
      {LogOpEqual, 6, 6, true},    {LogOpEqual, 6, 5, false},   {LogOpAtLeast, 5, 5, true},
      {LogOpAtLeast, 5, 7, true},  {LogOpAtLeast, 5, 4, false}, {LogOpAtMost, 4, 4, true},
      {LogOpAtMost, 4, 0, true},   {LogOpAtMost, 4, 5, false},  {0, 6, 0, true},
      {9, 6, 0, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.op) << " " << r.filter << " " << r.level);
    EXPECT_EQ(IsFilter(r.filter, r.op, r.level), r.passes);
  }
}

TEST(SprintArgs, BlankOnlyBetweenTwoNonTexts) {
  // Blanks appear only between 1 and 2 and between 3.5 and true, the two places where neither
  // neighbour is text.
  EXPECT_EQ(SprintArgs(corekit::MakeArgs("a", 1, 2, "b", "c", 3.5, true)), "a1 2bc3.5 true");
  EXPECT_EQ(SprintArgs({}), "");
}

TEST(LogMessage, FormatOnlyFilledWithArguments) {
  EXPECT_EQ(LogMessage("100%", {}), "100%");
  EXPECT_EQ(LogMessage("n=%d", corekit::MakeArgs(3)), "n=3");
  EXPECT_EQ(LogMessage("", corekit::MakeArgs("x", 1)), "x1");
}

// (source text, line of the call site)
using Site = std::pair<std::string, std::string>;
// The location is a parameter, so it names the function that called current(), not At.
Site At(const std::source_location& loc) { return {LogSource(loc), ":" + std::to_string(loc.line())}; }

struct Widget {
  static Site Where() { return At(std::source_location::current()); }
  Site operator()() const { return At(std::source_location::current()); }
};

template <class T>
Site InTemplate(T) {
  return At(std::source_location::current());
}

TEST(LogSource, PackagePathQualifiedNameAndLine) {
  // The directory below "src/" comes first, then the function's namespaces; "{anonymous}" is GCC's
  // spelling of an unnamed namespace.
  const std::string pkg = "hux/goutils/utils/utils::{anonymous}::";
  auto [where, line1] = Widget::Where();
  EXPECT_EQ(where, pkg + "Widget::Where" + line1);
  auto [call, line2] = Widget()();
  EXPECT_EQ(call, pkg + "Widget::operator()" + line2);
  auto [templ, line3] = InTemplate(1);
  EXPECT_EQ(templ, pkg + "InTemplate" + line3);
  // A lambda names the function it is written in.
  auto [inLambda, line4] = [] { return At(std::source_location::current()); }();
  EXPECT_EQ(inLambda, pkg + "LogSource_PackagePathQualifiedNameAndLine_Test::TestBody" + line4);
}

}  // namespace
}  // namespace utils
