/*
 * Compares the index page of five position plugins, character by character, with a page built from
 * expected links. Each plugin is created by its type name through the factory, asked for page type
 * 0 and closed again. The expected order is the status and message links, the level link where
 * there is one, the reload links and then the plugin's own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corekit/factory/factory.h"
#include "corekit/capabilities.h"
#include "pkg/dem/position_testing.h"
#include "pkg/dem/register.h"
#include "pkg/itrf/register.h"

namespace itrf {
namespace {

// Links go in unescaped, with a bare "&", because the comparison is exact.
std::string linksPage(const std::vector<std::pair<std::string, std::string>>& links) {
  std::string page;
  for (const auto& [link, caption] : links) page += "<div><a href=\"" + link + "\">" + caption + "</a></div>";
  return page;
}

// Every position plugin's index lists its base's pages, then its own.
TEST(PositionIndexPages, ListTheBasePagesThenTheirOwn) {
  // Both registrations must come before the loop, since CreateInstance finds the plugins by type
  // name.
  dem::Register();
  Register();
  const std::vector<std::pair<std::string, std::string>> head = {
      {"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}};
  const std::pair<std::string, std::string> level = {"status?type=97&lvl=", "msgshowlvl"};
  const std::vector<std::pair<std::string, std::string>> reloads = {{"status?type=96", "downloadAndReload"},
                                                                    {"status?type=95", "reload"}};
  const std::vector<std::pair<std::string, std::string>> calcu = {{"status?type=3&detail=1&blh=&xyz=", "calcu"},
                                                                  {"status?type=2", "last-checkvalid"}};
  // The links are literal page text: a doubled "&&" or a sample coordinate changed in a plugin
  // must be changed here as well.
  struct {
    const char* type;
    bool withLevel;
    std::vector<std::pair<std::string, std::string>> own;
  } rows[] = {
      {"gnss.interpose.v2023", true, calcu},
      {"plgs.s2interpose", true, calcu},
      {"gnss.vrs.itrf.velocity",
       true,
       {{"status?type=1&n=100&searchval=", "lst"},
        {"status?type=2", "last-checkvalid"},
        {"status?type=3&srcitrf=itrf2014&dstitrf=cgcs2000&xyz=&blh=114.0518,30.7455&t1=2024-01-01", "itrf-conv"}}},
      {"gnss.vrs.itrf.offset",
       false,
       {{"status?type=1&n=100&searchval=", "lst"},
        {"status?type=2", "last-checkvalid"},
        {"status?type=3&&srcitrf=itrf2014&dstitrf=cgcs2000&xyz=&blh=114.0518,30.7455", "itrf-conv"}}},
      {"plgs.s2itrf.offset",
       true,
       {{"status?type=10&itrf=1&&xyz=-2039244.601800,3208541.4662,5104096.276700&blh=", "itrfDetail"},
        {"status?type=4&detail=1&srcitrf=1&dstitrf=2&xyz=-2039244.601800,3208541.4662,5104096.276700&blh=",
         "itrfconverter"},
        {"status?type=2", "last-checkvalid"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    auto [obj, err] = factory::CreateInstance(row.type, corekit::MakeArgs(std::string("idx")));
    ASSERT_FALSE(err);
    auto p = std::any_cast<corekit::ObjectPtr>(obj);
    auto* pages = dynamic_cast<plgnet::IHttpStatus*>(p.get());
    ASSERT_NE(pages, nullptr);
    // A fresh copy for each row, so that links added for one plugin do not reach the next.
    auto links = head;
    // Only gnss.vrs.itrf.offset goes without this link; the reload links then follow the head
    // directly.
    if (row.withLevel) links.push_back(level);
    links.insert(links.end(), reloads.begin(), reloads.end());
    links.insert(links.end(), row.own.begin(), row.own.end());
    EXPECT_EQ(dem::testing::Page(*pages, "type=0"), linksPage(links));
    // The reference cast throws std::bad_cast for a plugin that is not a Closer, so such a type
    // fails the test instead of staying open.
    dynamic_cast<corekit::Closer&>(*p).Close();
  }
}

}  // namespace
}  // namespace itrf
