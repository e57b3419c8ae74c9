/*
 * Loads settings from small JSON texts and checks which keys the log names as unknown. Each row
 * runs on its own: its text is parsed, the load runs inside ConfigureWatched while the log is
 * captured, and the names cut from the captured lines are compared with the row's.
 */
#include "pkg/frontbase/front_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "pkg/vekcomm/register.h"

namespace frontbase {
namespace {

// Keys no reader takes, in the URL-form texts whose keys their "type"
// picks, are named like misspelt settings (the rest by the declaration).
TEST(FrontSettings, MisspeltKeysOfItsTypedTextsAreNamedAtLoad) {
  vekcomm::Register();
  const struct {
    const char* conf;
    std::vector<std::string> named;
  } rows[] = {
      {R"({"cellConfig":"type=vek&km=5","ggaDecoder":"type=nmea","traceTempl":{"login":"a"},"status":{"templ":"b"}})",
       {}},
      {R"({"cellConfig":"type=vek&kms=5"})", {"cellConfig.kms"}},
      {R"({"cellConfig":"type=vek","ggaDecoder":"type=nmea&lvel=3"})", {"ggaDecoder.lvel"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.conf);
    auto [conf, err] = wrapper::NewSVFromBuf(row.conf);
    ASSERT_FALSE(err);
    plgbase::testing::LogCapture log;
    FrontSettings s;
    // The watch gets an empty object while the load reads the row's conf, so the names expected
    // come from the checks of the URL-form texts.
    plgbase::ConfigureWatched("fe", "plgs.aio.caster", nullptr, wrapper::NewSVObject(), [&] {
      LoadFrontSettings(s, conf, FrontSettings(), [](const std::string&) {});
      return corekit::Error();
    });
    std::vector<std::string> named;
    for (const std::string& l : log.Lines()) {
      const size_t at = l.find("未知的配置项:");
      if (at == std::string::npos) continue;
      const size_t from = at + std::string("未知的配置项:").size();
      // The name runs from the marker to the next comma, or to the line's end when there is none.
      named.push_back(l.substr(from, l.find(',', from) - from));
    }
    // Order and repeats count too: a key named twice fails its row.
    EXPECT_EQ(named, row.named);
  }
}

}  // namespace
}  // namespace frontbase
