#include "hux/goutils/utils/record_fields.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

struct UserRec : corekit::Object, IRecordFields {
  int32_t id = 7;
  std::string name = "ann";
  double score = 1.5;
  const std::vector<RecordField>& RecordFieldTable() const override {
    static const std::vector<RecordField> t = {
        MakeRecordField("Id", &UserRec::id, {{"db", "id"}, {"json", "id,omitempty"}}),
        MakeRecordField("Name", &UserRec::name, {{"db", "user_name"}}),
        MakeRecordField("Score", &UserRec::score),
    };
    return t;
  }
};

TEST(RecordFieldsTest, FieldNameByTagValue) {
  std::any rec = corekit::ObjectPtr(std::make_shared<UserRec>());
  EXPECT_EQ(GetObjectFieldNameByTag(rec, "db", {"x", "user_name"}), "Name");
  EXPECT_EQ(GetObjectFieldNameByTag(rec, "json", {"id"}), "");  // the whole tag value counts
  EXPECT_EQ(GetObjectFieldNameByTag(rec, "json", {"id,omitempty"}), "Id");
  EXPECT_EQ(GetObjectFieldNameByTag(rec, "db", {""}), "");
  EXPECT_EQ(GetObjectFieldNameByTag(std::string("no record"), "db", {"id"}), "");
}

TEST(RecordFieldsTest, GetAndSetByName) {
  auto u = std::make_shared<UserRec>();
  std::any rec = corekit::ObjectPtr(u);
  EXPECT_EQ(std::any_cast<int64_t>(GetObjectVal(rec, "Id", {})), 7);
  EXPECT_EQ(std::any_cast<std::string>(GetObjectVal(rec, "Nope", std::string("def"))), "def");
  EXPECT_EQ(std::any_cast<std::string>(GetObjectVal(int64_t{1}, "Id", std::string("def"))), "def");

  EXPECT_FALSE(SetObjectVal(rec, "Id", int64_t{42}));
  EXPECT_FALSE(SetObjectVal(rec, "Name", std::string("bob")));
  EXPECT_FALSE(SetObjectVal(rec, "Score", 2.5));
  EXPECT_EQ(u->id, 42);
  EXPECT_EQ(u->name, "bob");
  EXPECT_EQ(u->score, 2.5);

  struct Case {
    std::any obj;
    const char* field;
    std::any value;
    const char* err;
  } cases[] = {
      {std::string("x"), "Id", int64_t{1}, "obj必须为结构体指针"},
      {corekit::ObjectPtr(), "Id", int64_t{1}, "obj必须为结构体指针"},
      {rec, "Nope", int64_t{1}, "obj找不对对应的字段[Nope]"},
      {rec, "Id", std::string("1"), "obj字段[Id]类型不符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(SetObjectVal(c.obj, c.field, c.value).Error(), c.err);
  }
  EXPECT_EQ(u->id, 42);
}

}  // namespace
}  // namespace utils
