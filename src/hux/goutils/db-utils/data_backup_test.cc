/*
 * Pins the exact text a DataBackup writes to a stream for two tables: the key and column names are
 * lower-cased, the table name keeps its case, and lines end in CRLF.
 */
#include "hux/goutils/db-utils/data_backup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "corekit/bytes.h"
#include "corekit/time.h"

namespace db_utils {
namespace {

TEST(DataBackupTest, WritesHeadColumnsAndRows) {
  std::ostringstream out;
  DataBackup b;
  b.ConfigWriter(&out);
  b.WriteTable("T_User", "ID", {"ID", "Name", "Flag"});
  b.WriteRow({SqlValue{int64_t{7}}, SqlValue{corekit::Bytes(std::string("Tom"))},
              SqlValue{corekit::Bytes(std::string("\x01", 1))}});
  b.WriteRow({SqlValue{std::string("q\"b\\n\n")}, SqlValue{}, SqlValue{0.1}});
  // The 120 ms fraction is dropped, and a default Time becomes an empty string, not null.
  b.WriteRow({SqlValue{corekit::Time::Date(2024, 1, 2, 3, 4, 5, 120000000, corekit::Zone::UTC())},
              SqlValue{corekit::Time()}});
  b.WriteTable("t2", "", {"a"});
  EXPECT_EQ(out.str(),
            "T_User,id\r\nid,name,flag\r\n[7,\"Tom\",true]\r\n[\"q\\\"b\\\\n\\n\",null,0.100000]\r\n"
            "[\"2024-01-02 03:04:05\",\"\"]\r\nt2,\r\na\r\n");
}

}  // namespace
}  // namespace db_utils
