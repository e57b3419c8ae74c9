/*
 * Times the making of SQL text: one string value rendered as a literal, and an insert plus an
 * update built from the same six-column record.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "corekit/args.h"
#include "hux/goutils/db-utils/rec_update_builder.h"
#include "hux/goutils/db-utils/sql_literal.h"

// Every record write renders its values as literals and builds one text.
static void BM_ToSQLValText(benchmark::State& state) {
  // The quote, the backslash and the multi-byte characters give the renderer more than plain ASCII
  // to handle.
  const std::any v = std::string("O'Hara \\ 中文 text of a typical column value");
  for (auto _ : state) benchmark::DoNotOptimize(db_utils::ToSQLVal(v));
}
BENCHMARK(BM_ToSQLValText);

static void BM_RecordInsertText(benchmark::State& state) {
  for (auto _ : state) {
    // A fresh builder per iteration keeps the cost of setting the values in the figure.
    db_utils::RecUpdateUpbuilder b;
    b.SetValue("id", int64_t{42});
    b.SetValue("name", std::string("rover-0042"));
    b.SetValue("lat", 31.2304);
    b.SetValue("lon", 121.4737);
    b.SetValue("online", true);
    b.SetValue("memo", std::string("a'b"));
    benchmark::DoNotOptimize(b.BuildInsert("t_rover"));
    benchmark::DoNotOptimize(b.BuildUpdate("t_rover", "id"));
  }
}
BENCHMARK(BM_RecordInsertText);
