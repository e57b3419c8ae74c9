// Table backup into the backup text (db_utils/data_backup.h) and restore
// from it, section by section.
#include <algorithm>
#include <limits>

#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/text_split.h"
#include "hux/MyProj/PrjDBUtils/dao_helper.h"
#include "hux/goutils/db-utils/data_backup.h"
#include "hux/goutils/db-utils/sql_ident.h"

namespace PrjDBUtils {

// Streams the table row by row into the backup text: a head line, a column line, one line for each
// row and a closing blank line. The table name goes into the SQL text, so it is checked first.
corekit::Error DAOHelper::BackupTable(std::ostream& w, std::string_view table, std::string_view keyfields) {
  if (auto err = PrepareDBConn()) return err;
  if (auto err = db_utils::CheckTableName(table)) return err;
  db_utils::DataBackup backup;
  backup.ConfigWriter(&w);
  auto [n, err] = DBConn->RangeRowsEx(
      [&](int64_t i, const RowValues& row, const Columns& columns, const corekit::Error&) {
        // The head needs the columns, which arrive with the first row; an empty table therefore
        // writes only the closing blank line.
        if (i == 0) backup.WriteTable(table, keyfields, columns);
        backup.WriteRow(row);
        // Ends the query once the stream has failed; the check after the flush then reports it.
        return static_cast<bool>(w);
      },
      corekit::Sprintf("select * from %s", table));
  if (err) return err;
  w << "\r\n";
  w.flush();
  if (!w) return corekit::Errorf("备份表[%s]写入失败", table);
  return {};
}

// Reads sections as a small state machine on lineNo: 0 expects the head, 1 the column line, 2 and
// above rows. Returns the rows written and the last statement or line-length error; parse and name
// errors go to onErr alone. Without onErr a failure does not stop the restore. Updatetable and
// Keyfields are overwritten by each head and keep the last section's values afterwards.
std::pair<int64_t, corekit::Error> DAOHelper::RestoreTable(std::istream& r, const ColumnCheck& check,
                                                           const StmtErrFunc& onErr) {
  if (auto err = PrepareDBConn()) return {-1, err};
  int64_t lineNo = 0, total = 0;
  Columns names;
  corekit::Error last;
  db_utils::RecUpdateUpbuilder b;
  // false stops the restore.
  auto failed = [&](const std::string& text, const corekit::Error& err) { return !onErr || onErr(text, err); };
  auto row = [&](std::string_view line) -> bool {
    if (Updatetable.empty()) return true;
    auto [parsed, parseErr] = wrapper::NewSVFromBuf(line);
    if (parseErr) return failed(std::string(line), parseErr);
    b.Clear();
    for (size_t i = 0; i < names.size(); i++) {
      // Names and values pair up by position, so a dropped column stays in names as an empty
      // string.
      if (!names[i].empty()) b.SetValue(names[i], parsed.VarByIdx(static_cast<int64_t>(i)));
    }
    ExecResult w;
    // With key fields a row updates or inserts by key; without them it is a plain insert, so an
    // existing primary key is an error.
    if (!Keyfields.empty()) {
      w = DBConn->ExecuteUpOrInsertByDB(b, Keyfields, Updatetable);
    } else {
      w.sql = b.BuildInsert(Updatetable);
      std::tie(w.n, w.err) = DBConn->ExecSql(w.sql);
    }
    if (w.err) {
      last = w.err;
      return failed(w.sql, w.err);
    }
    // Reached only after a successful write, so lineNo - 2 is the number of rows written in this
    // section.
    lineNo++;
    return true;
  };
  auto head = [&](std::string_view line) -> bool {
    auto [table, keys] = corekit::Split2Str(line, ",");
    corekit::Error err = db_utils::CheckTableName(table);
    if (!err) err = db_utils::CheckFieldNames(keys);
    if (err) {
      Updatetable.clear();  // the section's rows are skipped
      Keyfields.clear();
      return failed(std::string(line), err);
    }
    Updatetable = table;
    Keyfields = keys;
    return true;
  };
  auto columnLine = [&](std::string_view line) -> bool {
    names.clear();
    for (std::string_view n : corekit::SplitN(line, ",", std::numeric_limits<int>::max())) names.emplace_back(n);
    std::vector<std::string> known;
    auto [cols, err] = Updatetable.empty() ? std::pair<Columns, corekit::Error>() : DBConn->GetColumnsByTable(Updatetable);
    for (const std::string& c : cols) known.push_back(db_utils::LowerName(c));
    corekit::Error refused;
    for (std::string& n : names) {
      // When no columns are known this filter is off, and only CheckFieldName below decides.
      if (!known.empty() && std::find(known.begin(), known.end(), n) == known.end()) n.clear();
      if (n.empty()) continue;
      if (auto nameErr = db_utils::CheckFieldName(n)) {
        refused = nameErr;  // left out like a column the table lacks
        n.clear();
      }
    }
    if (refused && !failed(std::string(line), refused)) return false;
    return !check || check(*this, names);
  };
  auto visit = [&](std::string_view line) -> bool {
    if (line.empty()) {
      // Head and column line take up 2, so a section that ends at lineNo 5 adds 3 rows. Further
      // blank lines add nothing.
      if (lineNo > 2) total += lineNo - 2;
      lineNo = 0;
      return true;
    }
    if (lineNo == 0) {
      lineNo = 1;
      return head(line);
    }
    if (lineNo == 1) {
      lineNo = 2;
      return columnLine(line);
    }
    return row(line);
  };
  // Whole lines: a row cut into pieces would parse as no JSON at all. The
  // room for a CR LF more lets a line of the bound itself through whole.
  corekit::LineReader lines(r, static_cast<size_t>(kMaxRestoreLine) + 2);
  std::string line;
  for (;;) {
    const corekit::LineReader::Result got = lines.Next(line);
    if (got == corekit::LineReader::Result::kEnd || got == corekit::LineReader::Result::kError) break;
    // An overlong line ends the restore; rows written before it stay and are counted.
    if (got == corekit::LineReader::Result::kPiece || static_cast<int64_t>(line.size()) > kMaxRestoreLine) {
      last = corekit::Errorf("备份行超过%d字节", kMaxRestoreLine);
      break;
    }
    if (!visit(line)) break;
  }
  // Counts the last section when the text ends without a blank line or the loop was left early.
  if (lineNo > 2) total += lineNo - 2;
  return {total, last};
}

}  // namespace PrjDBUtils
