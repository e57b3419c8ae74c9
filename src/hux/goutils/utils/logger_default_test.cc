#include "hux/goutils/utils/logger_default.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corekit/format.h"

namespace utils {
namespace {

// The line without its date and time, with the call's line number.
std::string Logged(const std::function<void(ILogger&)>& call) {
  DefaultLogger logger;
  testing::internal::CaptureStderr();
  call(logger);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} .*\n")) << out;
  return out.size() > 20 ? out.substr(20) : out;
}

std::string Src(int line) { return corekit::Sprintf(" (logger_default_test.cc:%.4d)", static_cast<int64_t>(line)); }

TEST(DefaultLogger, TextPerOperation) {
  struct Row {
    std::function<void(ILogger&, int& line)> call;
    std::function<std::string(int line)> want;
  } rows[] = {
      {[](ILogger& l, int& line) { line = __LINE__; l.Info("ready"); },
       [](int line) { return "[info]ready" + Src(line) + "\n"; }},
      {[](ILogger& l, int& line) { line = __LINE__; l.Debug("a", 1, 2); },
       [](int line) { return "[debug]a1 2" + Src(line) + "\n"; }},
      {[](ILogger& l, int& line) { line = __LINE__; l.Err("e"); },
       [](int line) { return "[err]e" + Src(line) + "\n"; }},
      {[](ILogger& l, int& line) { line = __LINE__; l.Warn("w"); },
       [](int line) { return "[Warn]w" + Src(line) + "\n"; }},
      {[](ILogger& l, int& line) { line = __LINE__; l.Warnf("w%d", 1); },
       [](int line) { return "[warn]w1" + Src(line) + "\n"; }},
      {[](ILogger& l, int& line) { line = __LINE__; l.InfoTypef("t", "i%s", "x"); },
       [](int line) { return "[info]ix" + Src(line) + "\n"; }},
      {[](ILogger& l, int& line) { line = __LINE__; l.ErrTypef("t", "100%"); },
       [](int line) { return "[err]100%!(NOVERB)" + Src(line) + "\n"; }},
      {[](ILogger& l, int& line) { line = __LINE__; l.WarnTypef("t", "src first"); },
       [](int line) { return Src(line) + "[warn]src first\n"; }},
      {[](ILogger& l, int& line) { line = __LINE__; l.Msgf("t", 5, 1, "m%d\n", 2); },
       [](int line) { return corekit::Sprintf("[logger_default_test.cc:%.4d]WARNm2\n", static_cast<int64_t>(line)); }},
  };
  for (size_t i = 0; i < std::size(rows); i++) {
    SCOPED_TRACE(i);
    int line = 0;
    std::string got = Logged([&](ILogger& l) { rows[i].call(l, line); });
    EXPECT_EQ(got, rows[i].want(line));
  }
}

TEST(AppLogger, SetLoggerReplacesItAndKeepsTheOldOneAlive) {
  ILogger& before = AppLogger();
  SetLogger(std::make_shared<DefaultLogger>());
  EXPECT_NE(&AppLogger(), &before);
  before.Close();  // still a live object
}

}  // namespace
}  // namespace utils
