// Delimited text into arrays of records: every row becomes an object of
// string members appended to the target (which becomes an array). Keys
// come from the header where it names the column, else the column's
// decimal position; values are trimmed of blanks, CR, LF and tabs.
// Neither function fails.
#pragma once

#include <cstdint>
#include <istream>
#include <string_view>

#include "hux/MyProj/wrapper/super_value.h"

namespace wrapper {

// Lines of the source, blank ones skipped. Directive lines start with
// "#": "#column-spliter=<sep>" (trimmed, backslash escapes resolved) sets
// the column separator (default ","), "#head-after=<truth word>" (empty
// is true) makes the next data line the header; other "#" lines are
// comments. Once there is a header a row has at most as many pieces as
// it has names, the last keeping the rest. Returns the rows appended;
// a read error ends the reading.
int64_t TextReader2SVArray(std::istream& source, SuperValue& target);

// The text cut at every row separator and each row at every column
// separator, empty rows included; with header the first row names the
// columns (untrimmed). An empty separator cuts after every character.
int64_t TextData2SVArray(std::string_view text, SuperValue& target, std::string_view rowSep,
                         std::string_view colSep, bool header);

}  // namespace wrapper
