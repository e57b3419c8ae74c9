#include "hux/plg/plgutils/plug_maker_mix.h"

#include <gtest/gtest.h>

#include "corekit/factory/factory.h"

namespace plgutils {

TEST(PlugMakerMix, PlaceholdersNeverRescanInsertedText) {
  factory::RegisterVar("pm.self", std::string("$$pm.self$$"));
  factory::RegisterVar("pm.q", std::string("a\"b"));
  factory::RegisterVar("pm.obj", std::string("{\"x\":1}"));
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"v=$$pm.self$$", "v=$$pm.self$$"},              // a value naming itself ends
      {"\"$$pm.q$$\"", "\"a\\\"b\""},                  // escaped for a JSON string
      {"{\"c\":\"$$pm.obj.object$$\"}", "{\"c\":{\"x\":1}}"},
      {"$$pm.unknown$$ $$pm.q$$", "$$pm.unknown$$ a\\\"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(innerReplacePlaceholder(c.in), c.out);
  }
  std::string many;
  for (int i = 0; i < 5000; i++) many += "$$pm.q$$";
  EXPECT_LT(innerReplacePlaceholder(many, 10).size(), many.size() * 2);
}

}  // namespace plgutils
