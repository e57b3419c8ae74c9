#include "hux/MyProj/PrjDBUtils/rows_json.h"

#include <gtest/gtest.h>

#include "corekit/bytes.h"
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/MyProj/PrjDBUtils/dao_testing.h"

namespace PrjDBUtils {
namespace {

SqlValue B(std::string s) { return SqlValue{corekit::Bytes(std::move(s))}; }

TEST(Row2JSONTest, OneMemberPerColumn) {
  wrapper::SuperValue obj = wrapper::NewSVObject();
  Row2JSON(obj,
           {SqlValue{int64_t{1}}, SqlValue{}, B("abc"), B(std::string("\x01", 1)), B(std::string("\x00", 1)),
            SqlValue{corekit::Time::Date(2024, 1, 2, 3, 4, 5, 120000000, corekit::Zone::UTC())},
            SqlValue{corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::UTC())}, SqlValue{corekit::Time()},
            SqlValue{2.5}},
           true, {"ID", "Name", "Code", "Flag", "Off", "At", "At2", "Zero", "F", "Extra"});
  EXPECT_EQ(obj.AsJSONString(true),
            R"({"id":1,"code":"abc","flag":true,"off":false,"at":"2024-01-02 03:04:05.12","at2":"2024-01-02 03:04:05",)"
            R"("zero":"","f":2.5})");
}

TEST(Row2JSONTest, CallbacksAndColumnCounts) {
  wrapper::SuperValue obj = wrapper::NewSVObject();
  EXPECT_EQ(JsonCopyFromRowAndColumnWithCb0(obj, {B("1"), B("2"), B("3")}, {"a", "b"}, nullptr, false).Error(),
            "columns is less than row");
  EXPECT_EQ(obj.Length(), 0);
  auto cb = [](wrapper::SuperValue& target, std::string& name, SqlValue& value, const RowValues&, bool& handled) {
    if (name == "pwd") handled = true;
    if (name == "nm") name = "name";
    if (name == "n") value = SqlValue{int64_t{9}};
    (void)target;
  };
  EXPECT_FALSE(JsonCopyFromRowAndColumnWithCb0(obj, {B("x"), B("secret"), B("1")}, {"NM", "PWD", "N"}, cb, true));
  EXPECT_EQ(obj.AsJSONString(true), R"({"name":"x","n":9})");

  wrapper::SuperValue arr = wrapper::NewSVArray();
  RowList rows{{B("1")}, {B("2")}};
  EXPECT_FALSE(JsonCopyFromRowsAndColumnWithCb3Ex(arr, rows, {"a"}, nullptr, false));
  EXPECT_EQ(arr.AsJSONString(true), R"([{"a":"1"},{"a":"2"}])");
  EXPECT_EQ(JsonCopyFromRowsAndColumnWithCb3Ex(arr, {{B("1"), B("2")}}, {"a"}, nullptr, false).Error(),
            "columns is less than row");
  wrapper::SuperValue first = wrapper::NewSVObject();
  EXPECT_FALSE(JsonCopyFromRowAndColumnWithCb3(first, rows, {"a"}, nullptr, false));
  EXPECT_EQ(first.AsJSONString(true), R"({"a":"1"})");
}

class RowsFromServerTest : public testing::DAOTest {};

TEST_F(RowsFromServerTest, NullBytesAndTimesBecomeMembers) {
  ASSERT_FALSE(Exec("INSERT INTO " + table_ + " VALUES (1,'a',NULL,'2024-01-02 03:04:05.120',b'1'),"
                    "(2,NULL,'c2','2024-01-02 03:04:05',b'0'),(3,'c',NULL,NULL,NULL)")
                   .err);
  db_utils::DBHelper h = db_utils::NewDBHelperEx(ds_);
  auto [rows, err] = h.Query("SELECT id, name, code, at, flag FROM " + table_ + " ORDER BY id");
  ASSERT_FALSE(err);
  wrapper::SuperValue arr = wrapper::NewSVArray();
  EXPECT_FALSE(Rows2SV(*rows, arr, true));
  EXPECT_EQ(arr.AsJSONString(true),
            R"([{"id":"1","name":"a","at":"2024-01-02 03:04:05.12","flag":true},)"
            R"({"id":"2","code":"c2","at":"2024-01-02 03:04:05","flag":false},{"id":"3","name":"c"}])");

  auto [rows2, err2] = h.Query("SELECT id, name, code FROM " + table_ + " ORDER BY id");
  wrapper::SuperValue obj = wrapper::NewSVObject();
  EXPECT_FALSE(Rows2SV(*rows2, obj, false));
  EXPECT_EQ(obj.AsJSONString(true), R"({"id":"3","name":"c","code":"c2"})");

  std::vector<int64_t> seen;
  EXPECT_FALSE(QuerySQLRange(h, "SELECT id FROM " + table_ + " ORDER BY id",
                             [&](int64_t n, const RowValues& v, const corekit::Error&) {
                               seen.push_back(n * 10 + v[0].AsInt64(0));
                               return n < 2;
                             }));
  EXPECT_EQ(seen, (std::vector<int64_t>{11, 22}));
  auto [none, nerr] = QueryFirstVal1(h, "SELECT id FROM " + table_ + " WHERE id=99");
  EXPECT_FALSE(nerr);
  EXPECT_EQ(std::any_cast<std::string>(none), "");
  EXPECT_EQ(std::any_cast<bool>(QueryFirstVal1(h, "SELECT flag FROM " + table_ + " WHERE id=1").first), true);
  EXPECT_TRUE(QueryFirstVal1(h, "SELECT nope FROM " + table_).second);
}

// A list without a callback packs straight from the client's rows; it must
// write what the path through row values writes.
TEST_F(RowsFromServerTest, ListPacksTheSameWithAndWithoutCallback) {
  ASSERT_FALSE(Exec("INSERT INTO " + table_ + " VALUES (1,'a',NULL,'2024-01-02 03:04:05.120',b'1'),"
                    "(2,NULL,'c2','2024-01-02 03:04:05',b'0'),(3,'c',NULL,NULL,NULL)")
                   .err);
  const std::string sql = "SELECT id, name AS Name, code, at, flag FROM " + table_ + " ORDER BY id";
  const TPreProcessRecCB seesAll = [](wrapper::SuperValue&, std::string&, SqlValue&, const RowValues&, bool&) {};
  struct Case {
    bool lower;
    bool array;
    std::string want;
  };
  const Case cases[] = {
      {true, true,
       R"([{"id":"1","name":"a","at":"2024-01-02 03:04:05.12","flag":true},)"
       R"({"id":"2","code":"c2","at":"2024-01-02 03:04:05","flag":false},{"id":"3","name":"c"}])"},
      {false, true,
       R"([{"id":"1","Name":"a","at":"2024-01-02 03:04:05.12","flag":true},)"
       R"({"id":"2","code":"c2","at":"2024-01-02 03:04:05","flag":false},{"id":"3","Name":"c"}])"},
      {true, false, R"({"id":"1","name":"a","at":"2024-01-02 03:04:05.12","flag":true})"},
  };
  for (const Case& c : cases) {
    for (const TPreProcessRecCB& pre : {TPreProcessRecCB(), seesAll}) {
      SCOPED_TRACE(c.want + (pre ? " (callback)" : ""));
      DAOHelperPtr d = NewDAOHelper(ds_);
      d->QueryPackLowerFieldName = c.lower;
      wrapper::SuperValue target = c.array ? wrapper::NewSVArray() : wrapper::NewSVObject();
      auto [n, err] = d->ListEx(sql, [&] { return target; }, pre);
      ASSERT_FALSE(err);
      EXPECT_EQ(n, c.array ? 3 : 1);
      EXPECT_EQ(target.AsJSONString(true), c.want);
    }
  }
}

}  // namespace
}  // namespace PrjDBUtils
