#include "hux/plg/plgbase/status_page.h"

#include <gtest/gtest.h>

#include "corekit/strmap.h"
#include "hux/plg/plgbase/interfaces.h"

namespace plgbase {
namespace {

TEST(NewSVArgsTest, FirstArgumentKinds) {
  struct Case {
    const char* name;
    corekit::Args args;
    std::string json;  // "" for none
  };
  corekit::StrMap m{{"k", "v"}};
  const Case cases[] = {
      {"no arguments", {}, ""},
      {"url form", corekit::MakeArgs("a=1&b=x%20y"), R"({"a":"1","b":"x y"})"},
      {"short braces", corekit::MakeArgs("{}"), ""},
      {"json array", corekit::MakeArgs("[1,2]"), "[1,2]"},
      {"json bytes", corekit::MakeArgs(corekit::Bytes(std::string(R"({"t":99})"))), R"({"t":99})"},
      {"short bytes", corekit::MakeArgs(corekit::Bytes(std::string("[]"))), ""},
      {"plain text", corekit::MakeArgs("hello"), ""},
      {"number", corekit::MakeArgs(99), ""},
      {"map", corekit::Args{m}, R"({"k":"v"})"},
      {"map pointer", corekit::Args{&m}, R"({"k":"v"})"},
      {"value tree", corekit::Args{wrapper::NewSVFromBuf(R"({"type":"1"})").first}, R"({"type":"1"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [sv, err] = NewSVArgs(true, c.args);
    EXPECT_FALSE(err);
    // None is written as an empty text, so rows that expect no tree can share this comparison.
    EXPECT_EQ(sv ? sv.AsJSONBytesEx(false, false) : std::string(), c.json);
    // The trees are made with pooled set to true, so each is released before the next row.
    sv.Clear();
  }
  // Bracketed but not valid JSON: the one kind of input here that must give an error instead of
  // none.
  EXPECT_TRUE(NewSVArgs(false, corekit::MakeArgs("{oops}")).second);

  wrapper::SuperValue original = wrapper::NewSVFromBuf(R"({"a":1})").first;
  auto [copy, err] = NewSVArgs(false, corekit::Args{original});
  // Changes the copy so that any storage shared with the original would show up there.
  copy.SetKeyValue("b", 2);
  EXPECT_EQ(original.AsJSONBytesEx(false, false), R"({"a":1})") << "a deep copy";
}

TEST(StatusPageTest, IndexLinks) {
  std::string page;
  AppendIndexLink(page, "status?type=99", "status");
  AppendIndexLink(page, "status?type=98&n=100&searchval=", "msglist");
  EXPECT_EQ(page,
            "<div><a href=\"status?type=99\">status</a></div>"
            "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>");
  EXPECT_EQ(IndexPage({{"status?type=99", "status"}, {"status?type=98&n=100&searchval=", "msglist"}}), page);
  EXPECT_EQ(IndexPage({}), "");
}

// Returns the topic and data inside the error, which proves that both arrived.
struct Dispatcher : corekit::Object, IDispatchData {
  corekit::Error DispatchData(const std::string& topic, const std::any&, const std::any& data, const std::any&) override {
    return corekit::NewError("dispatch:" + topic + ":" + std::any_cast<std::string>(data));
  }
};
struct KVs : corekit::Object, ISendKVs {
  corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) override {
    return corekit::NewError("kvs:" + topic + ":" + std::to_string(values.size()));
  }
};
struct Named : corekit::Object, IPlugin_GetPlugID {
  std::string GetPlugID() const override { return "plug-7"; }
};

TEST(TryDispatchDataTest, ProbeOrder) {
  auto data = std::string("d");
  EXPECT_EQ(TryDispatchData(std::make_shared<Dispatcher>(), "t", {}, data, {}).Error(), "dispatch:t:d");
  // The count of 1 shows that the data was passed on as a single value.
  EXPECT_EQ(TryDispatchData(std::make_shared<KVs>(), "t", {}, data, {}).Error(), "kvs:t:1");
  // An object with neither dispatch interface is named by its plugin id in the refusal, and a null
  // one as "<nil>".
  EXPECT_EQ(TryDispatchData(std::make_shared<Named>(), "t", {}, data, {}).Error(), "plug-7不支持分发接口");
  EXPECT_EQ(TryDispatchData(nullptr, "t", {}, data, {}).Error(), "<nil>不支持分发接口");
}

}  // namespace
}  // namespace plgbase
