#include "hux/MyProj/PrjDBUtils/ignore_fields.h"

#include <gtest/gtest.h>

#include "hux/goutils/db-utils/db_helper.h"

namespace PrjDBUtils {
namespace {

// Every spelling the writers take for a listed column is dropped; the
// others stay.
TEST(IgnoreFields, EverySpellingTheWritersTakeForAListedColumnIsDropped) {
  const db_utils::ColumnTypes columns{{"id", "INT"}, {"secret", "VARCHAR"}, {"Owner", "VARCHAR"}, {"kind", "VARCHAR"}};
  struct Case {
    std::string member;
    bool dropped;
  };
  for (const Case& c : {
           Case{"secret", true}, Case{"SECRET", true}, Case{"Secret", true}, Case{"owner", true},
           Case{"OWNER", true}, Case{"kind", true}, Case{"\u212Aind", true},  // KELVIN SIGN, taken for "k"
           Case{"id", false}, Case{"secrets", false}, Case{"secret ", false}, Case{"name", false},
       }) {
    SCOPED_TRACE(c.member);
    // The writers' own view of the member: it writes a listed column or none.
    const db_utils::SqlColumnType* col = db_utils::FindColumnByName(columns, c.member);
    ASSERT_EQ(col != nullptr && col->Name != "id", c.dropped);
    wrapper::SuperValue rec = wrapper::NewSVObject();
    rec.SetKeyString(c.member, "x");
    rec.ForceByName("__update").SetKeyString(c.member, "x");
    rec.ForceByName("__insert").SetKeyString(c.member, "x");
    RemoveIgnoredFields(rec, " secret; owner ,KIND,");
    EXPECT_EQ(rec.Exists(c.member), !c.dropped);
    EXPECT_EQ(rec.ValueByName("__update").Exists(c.member), !c.dropped);
    EXPECT_EQ(rec.ValueByName("__insert").Exists(c.member), !c.dropped);
  }
}

TEST(IgnoreFields, ListsAreCutAtCommasAndSemicolons) {
  EXPECT_EQ(SplitFieldNames(" a; b,,c ;"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(SplitFieldNames(" ; ,").empty());
  wrapper::SuperValue rec = wrapper::NewSVFromBuf(R"({"a":1,"b":2})").first;
  RemoveIgnoredFields(rec, "");
  EXPECT_EQ(rec.Length(), 2);
}

}  // namespace
}  // namespace PrjDBUtils
