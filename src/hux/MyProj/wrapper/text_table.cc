/*
 * Turns delimited text into records by cutting it into rows and pieces and appending one object
 * per data row to the target. The stream reader keeps its separator and header between lines, so a
 * directive affects just the lines after it. The text variant has fixed separators and takes its
 * header from the first row.
 */
#include "hux/MyProj/wrapper/text_table.h"

#include <climits>
#include <string>
#include <vector>

#include "corekit/text_convert.h"
#include "corekit/text_split.h"
#include "corekit/text_trim.h"
#include "hux/goutils/utils/file_ops.h"
#include "hux/goutils/utils/text_escape.h"

namespace wrapper {

namespace {

using Pieces = std::vector<std::string_view>;

// A limit of 0, or one too large for int, means no limit.
Pieces Cut(std::string_view text, std::string_view sep, size_t most) {
  return corekit::SplitN(text, sep, most == 0 || most > INT_MAX ? INT_MAX : static_cast<int>(most));
}

// Pieces beyond the header are keyed by position. A repeated name is overwritten: header k,k with
// row 1,2 leaves {"k":"2"}.
void AppendRow(SuperValue& target, const Pieces& pieces, const std::vector<std::string>& header) {
  SuperValue row = target.AppendObject();
  for (size_t i = 0; i < pieces.size(); i++) {
    const std::string key = i < header.size() ? header[i] : std::to_string(i);
    row.SetKeyString(key, corekit::Trim(pieces[i]));
  }
}

std::vector<std::string> Names(const Pieces& pieces) { return {pieces.begin(), pieces.end()}; }

}  // namespace

int64_t TextReader2SVArray(std::istream& source, SuperValue& target) {
  std::string sep = ",";
  std::vector<std::string> header;
  bool headNext = false;
  int64_t rows = 0;
  utils::ReadPerLineEx(source, [&](int64_t, std::string_view line) {
    const std::string trimmed = corekit::Trim(line);
    if (trimmed.empty()) return true;
    if (trimmed[0] == '#') {
      // Cuts the untrimmed line, so " #x=1" yields the name "#x", which matches no directive.
      auto [name, value] = corekit::Split2Str(corekit::Trim(line.substr(1)), "=");
      if (name == "column-spliter") {
        // Trimmed before unescaping: the two characters \t survive the trim and then become a tab,
        // which a later trim would remove.
        sep = utils::UnEscapeStr4Line(corekit::Trim(value));
      } else if (name == "head-after") {
        headNext = corekit::TryStrToBool(value, true);
      }
      return true;
    }
    // With the names id,name the row 2,b,c gives "2" and "b,c". The header line itself is cut
    // without a limit.
    const Pieces pieces = Cut(trimmed, sep, headNext ? 0 : header.size());
    if (headNext) {
      header = Names(pieces);
      headNext = false;
    } else {
      AppendRow(target, pieces, header);
      rows++;
    }
    return true;
  });
  return rows;
}

int64_t TextData2SVArray(std::string_view text, SuperValue& target, std::string_view rowSep,
                         std::string_view colSep, bool header) {
  std::vector<std::string> names;
  int64_t rows = 0;
  bool first = true;
  // A separator at the end of the text leaves an empty last row, which is appended and counted
  // too.
  for (std::string_view row : Cut(text, rowSep, 0)) {
    const Pieces pieces = Cut(row, colSep, 0);
    if (first && header) {
      names = Names(pieces);
    } else {
      AppendRow(target, pieces, names);
      rows++;
    }
    first = false;
  }
  return rows;
}

}  // namespace wrapper
