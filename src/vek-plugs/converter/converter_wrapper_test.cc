/*
 * Drives ConverterWrapper with small fake converters registered in the real factory, so type
 * lookup, creation and refusal run through CreateDataConverterEx. The fakes make their state
 * visible from outside: the tag shows in the converted text, and each Close raises the global
 * closedN. The fixture gives each test a fresh wrapper and a zeroed count.
 */
#include "vek-plugs/converter/converter_wrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "corekit/factory/factory.h"
#include "corekit/object.h"
#include "corekit/values.h"

namespace converter {
namespace {

std::atomic<int> closedN{0};

// Appends its "tag" to every chunk; counts its closes.
class TagConverter : public corekit::Object, public DataConverter, public corekit::Closer {
 public:
  std::pair<std::string, corekit::Error> InputBuf(std::string_view chunk) override {
    return {std::string(chunk) + tag, {}};
  }
  void UpdateConf(const corekit::StrMap& conf) override { tag = conf.StringByName("tag", ""); }
  corekit::Error Close() override {
    closedN++;
    return {};
  }
  std::string tag;
};

// An object of a "converter." name that converts nothing.
class NotAConverter : public corekit::Object, public corekit::Closer {
 public:
  // Counted as well, because an object refused for not being a converter must still be closed.
  corekit::Error Close() override {
    closedN++;
    return {};
  }
};

// Runs from every SetUp and from the test without a fixture, while the factory entries outlast a
// single test; the once_flag keeps the registration to one time.
void registerTestTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    factory::RegisterCreateFunc("converter.tagx", [](const corekit::Args&) {
      return std::pair<std::any, corekit::Error>(corekit::ObjectPtr(std::make_shared<TagConverter>()), {});
    });
    // Makes the same class as "converter.tagx", so replacing one by the other can only come from
    // the type name, not from the kind of object.
    factory::RegisterCreateFunc("converter.tagy", [](const corekit::Args&) {
      return std::pair<std::any, corekit::Error>(corekit::ObjectPtr(std::make_shared<TagConverter>()), {});
    });
    factory::RegisterCreateFunc("converter.plain", [](const corekit::Args&) {
      return std::pair<std::any, corekit::Error>(corekit::ObjectPtr(std::make_shared<NotAConverter>()), {});
    });
  });
}

class ConverterWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTestTypes();
    closedN = 0;
  }
  std::string feed(std::string_view chunk) {
    auto [out, err] = w->InputBuf(chunk);
    EXPECT_FALSE(err);
    return out;
  }
  std::unique_ptr<ConverterWrapper> w = NewConverterWrapper();
};

TEST_F(ConverterWrapperTest, WithoutConverterChunksPassUnchanged) {
  // The explicit length 4 keeps the zero byte and the "c" after it; built from the bare literal,
  // the string would end at "ab".
  EXPECT_EQ(feed(std::string("ab\0c", 4)), std::string("ab\0c", 4));
  EXPECT_FALSE(w->UpdateConf("msmtype=7"));  // no type: still none
  EXPECT_EQ(feed("xyz"), "xyz");
  EXPECT_EQ(w->Converter(), nullptr);
}

TEST_F(ConverterWrapperTest, SameTypeReconfiguresInPlaceAndEmptyTextKeepsIt) {
  ASSERT_FALSE(w->UpdateConf("type=tagx&tag=1"));
  auto first = w->Converter();
  EXPECT_EQ(feed("a"), "a1");
  // The keys are in another order and the tag differs, so the text is not skipped as equal; the
  // parsed type is still tagx, which leads to reconfiguration in place.
  ASSERT_FALSE(w->UpdateConf("tag=2&type=tagx"));
  EXPECT_EQ(w->Converter(), first);
  EXPECT_EQ(feed("a"), "a2");
  EXPECT_FALSE(w->UpdateConf(""));
  EXPECT_EQ(w->Converter(), first);
  EXPECT_EQ(feed("a"), "a2");
  // Neither the reconfiguration nor the empty text may close the held converter.
  EXPECT_EQ(closedN, 0);
}

TEST_F(ConverterWrapperTest, TypeChangeClosesAndReplacesEmptyTypeDrops) {
  ASSERT_FALSE(w->UpdateConf("type=tagx&tag=1"));
  auto first = w->Converter();
  ASSERT_FALSE(w->UpdateConf("type=tagy&tag=2"));
  EXPECT_EQ(closedN, 1);
  EXPECT_NE(w->Converter(), first);
  EXPECT_EQ(w->Type(), "tagy");
  EXPECT_EQ(feed("a"), "a2");
  // A text without a type is not empty, so it is applied: tagy is closed, which brings the count
  // to 2, and nothing replaces it.
  ASSERT_FALSE(w->UpdateConf("tag=3"));
  EXPECT_EQ(closedN, 2);
  EXPECT_EQ(w->Type(), "");
  EXPECT_EQ(feed("a"), "a");
}

TEST_F(ConverterWrapperTest, CreationErrorsLeaveNoConverterAndAreKept) {
  struct Case {
    const char* name;
    const char* text;
    std::string err;
    int closed;  // closes of the held converter and of a refused object
  };
  // Both rows start by closing the held tagx, which gives 1. The "plain" object is created, found
  // to be no converter and closed too, which gives 2.
  const Case cases[] = {
      {"unregistered", "type=nosuch", "[converter.nosuch]未注册创建方法", 1},
      {"not a converter", "type=plain", "unsupported", 2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    closedN = 0;
    ASSERT_FALSE(w->UpdateConf("type=tagx&tag=1"));
    auto err = w->UpdateConf(row.text);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Error(), row.err);
    EXPECT_EQ(w->Warn(), row.err);
    EXPECT_EQ(closedN, row.closed);
    EXPECT_EQ(feed("a"), "a");
    // The same text is tried again, not skipped.
    EXPECT_EQ(w->UpdateConf(row.text).Error(), row.err);
    // A successful creation after the failures must clear the warning and convert again.
    ASSERT_FALSE(w->UpdateConf("type=tagx&tag=9"));
    EXPECT_EQ(w->Warn(), "");
    EXPECT_EQ(feed("a"), "a9");
  }
}

TEST(CreateDataConverterEx, TypeMissingOrNotConverter) {
  registerTestTypes();
  EXPECT_TRUE(CreateDataConverterEx({}).second == ErrUnkownType);
  EXPECT_TRUE(CreateDataConverterEx({{"type", ""}}).second == ErrUnkownType);
  EXPECT_EQ(ErrUnkownType.Error(), "unkown type");
  EXPECT_TRUE(CreateDataConverterEx({{"type", "plain"}}).second == corekit::ErrUnsupported);
  auto [c, err] = CreateDataConverterEx({{"type", "tagx"}, {"tag", "!"}});
  ASSERT_FALSE(err);
  EXPECT_EQ(c->InputBuf("x").first, "x!");
}

}  // namespace
}  // namespace converter
