// Value tree JSON reading and writing beside RapidJSON and nlohmann/json
// on the same documents: a plugin list of about 1 MB, a status object of
// about 10 KB and a batch of small requests.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "corekit/format.h"
#include "qvsvalue/json_reader.h"
#include "qvsvalue/json_writer.h"
#include "qvsvalue/value_cache.h"

namespace {

// The arguments must follow the order of the placeholders across all the joined literals. For i =
// 1234 the entry has id caster-1234, changedlst 0, addr ":3234", gridMaxDisM 1234.5 and pool=2.
// The literals are raw, so \" and \t reach the parsers as JSON escapes.
std::string PluginDefinition(int i) {
  return corekit::Sprintf(
      R"({"id":"caster-%d","type":"plgs.aio.caster","changedlst":%d,"conf":{"addr":":%d",)"
      R"("reload-interval-secs":10,"gridMaxDisM":%d.5,"mountpoints":["RTCM32_%d","RTCM33_GRCE","MSM7"],)"
      R"("redis":"redis://127.0.0.1:6379/0?timeout=1s&pool=%d","note":"基准站 %d \"main\"\tline",)"
      R"("cellConfig":{"level":12,"enabled":true,"proxy":null,"weights":[0.25,0.5,1e-3]},)"
      R"("created":"/Date(1700000000000)/","tags":["gnss","ntrip","vrs"]}})",
      i, i % 2, 2000 + i % 1000, i, i, i % 16, i);
}

std::string PluginList() {
  std::string text = "[";
  // The size is tested before each entry is added, so the list ends with the first entry that
  // reaches 1,000,000 bytes and is always complete JSON.
  for (int i = 0; text.size() < 1000000; i++) {
    if (i > 0) text += ",";
    text += PluginDefinition(i);
  }
  return text + "]";
}

std::string StatusObject() {
  std::string text = R"({"code":0,"id":"webctrl","type":"net.http.plgctrl","uptime-secs":86400,)"
                     R"("supervalue-status":"objalive-cnt:1","counters":{)";
  for (int i = 0; i < 60; i++) {
    // The comma comes before every entry but the first. For i = 2 this adds "conn-2" with in 2000,
    // out 1954 and rate 2.25.
    text += corekit::Sprintf(R"(%s"conn-%d":{"in":%d,"out":%d,"rate":%d.25})", i ? "," : "", i, i * 1000, i * 977, i);
  }
  text += R"(},"messages":[)";
  for (int i = 0; i < 60; i++) {
    text += corekit::Sprintf(R"(%s"[2024-01-02 03:04:%02d]客户端 10.0.0.%d 登录成功")", i ? "," : "", i % 60, i);
  }
  return text + "]}";
}

// A thousand separate texts rather than one array, so the cost of starting and ending a parse
// weighs heavily. Request 123 has id plg-123, searchval user123 and n 23.
std::vector<std::string> SmallRequests() {
  std::vector<std::string> out;
  for (int i = 0; i < 1000; i++) {
    out.push_back(corekit::Sprintf(R"({"type":99,"id":"plg-%d","json":1,"searchval":"user%d","n":%d})", i, i, i % 50));
  }
  return out;
}

// Single documents are held as one-element lists, so every benchmark can use the same loop for
// them and for the batch.
struct Documents {
  std::vector<std::string> plugin_list{PluginList()};
  std::vector<std::string> status{StatusObject()};
  std::vector<std::string> requests{SmallRequests()};
};

// The documents are built on the first call and live until the program ends, so the returned
// references stay valid. Callers fetch them before their timed loop, which keeps the building out
// of the figures.
const std::vector<std::string>& Doc(int which) {
  static const Documents docs;
  switch (which) {
    case 0: return docs.plugin_list;
    case 1: return docs.status;
    default: return docs.requests;
  }
}

// The order must match the cases in Doc. There is no default here, so which must be 0 to 2.
const char* DocName(int which) {
  static const char* const names[] = {"plugin_list_1MB", "status_10KB", "small_requests"};
  return names[which];
}

size_t TotalBytes(const std::vector<std::string>& texts) {
  size_t n = 0;
  for (const auto& t : texts) n += t.size();
  return n;
}

// Bytes are those of the source texts, in the writing benchmarks too. Throughput there is per byte
// of the original document, not of the output, which keeps compact and indented runs comparable.
void Finish(benchmark::State& state, const std::vector<std::string>& texts) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(texts)));
  state.SetLabel(DocName(static_cast<int>(state.range(0))));
}

// Pooled arena, strings copied: how request bodies are read.
void BM_ParseQv(benchmark::State& state) {
  const auto& texts = Doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& t : texts) {
      auto [v, err] = qvsvalue::NewValueFromJson(t, true, false);
      benchmark::DoNotOptimize(v.get());
      // A pooled tree is given back by this explicit call, made while v still holds it and inside
      // the timed loop. The version without an arena leaves the release to v going out of scope.
      qvsvalue::FreeValue(v.get());
    }
  }
  Finish(state, texts);
}

// Nodes one by one, strings copied: how configuration files are read.
void BM_ParseQvNoArena(benchmark::State& state) {
  const auto& texts = Doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& t : texts) {
      auto [v, err] = qvsvalue::NewValueFromJson(t, false, false);
      benchmark::DoNotOptimize(v.get());
    }
  }
  Finish(state, texts);
}

void BM_ParseRapidJSON(benchmark::State& state) {
  const auto& texts = Doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& t : texts) {
      // A new Document for each text puts its allocation and release in the figure, as with the
      // other parsers.
      rapidjson::Document d;
      d.Parse(t.data(), t.size());
      benchmark::DoNotOptimize(d.IsObject());
    }
  }
  Finish(state, texts);
}

void BM_ParseNlohmann(benchmark::State& state) {
  const auto& texts = Doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& t : texts) {
      // The tree is destroyed at the end of each pass, so freeing its nodes is timed as well.
      nlohmann::json j = nlohmann::json::parse(t);
      benchmark::DoNotOptimize(j.is_object());
    }
  }
  Finish(state, texts);
}

// Trees in pooled arenas, as replies are built.
class ArenaTrees {
 public:
  explicit ArenaTrees(const std::vector<std::string>& texts) {
    // Only the tree is kept from the returned pair; the error is dropped, since the texts are
    // generated above.
    for (const auto& t : texts) trees_.push_back(qvsvalue::NewValueFromJson(t, true, false).first);
  }
  // Frees each tree while its reference is still in the vector, matching the pooled parse in the
  // constructor.
  ~ArenaTrees() {
    for (const auto& v : trees_) qvsvalue::FreeValue(v.get());
  }
  const std::vector<qvsvalue::NodeRef>& trees() const { return trees_; }

 private:
  std::vector<qvsvalue::NodeRef> trees_;
};

// The flag picks the writer at compile time: formatValue for indented output, Value2Json for
// compact. Both append to the same string.
template <bool kIndented>
void BM_WriteQv(benchmark::State& state) {
  const auto& texts = Doc(static_cast<int>(state.range(0)));
  ArenaTrees trees(texts);
  std::string out;
  for (auto _ : state) {
    for (const auto& v : trees.trees()) {
      // Clearing keeps the capacity, so once the largest document has been written the loop no
      // longer pays for growing the string.
      out.clear();
      if (kIndented) {
        qvsvalue::formatValue(v.get(), 2, true, out, 0);
      } else {
        qvsvalue::Value2Json(v.get(), 2, true, out);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  Finish(state, texts);
}

void BM_WriteRapidJSON(benchmark::State& state) {
  const auto& texts = Doc(static_cast<int>(state.range(0)));
  std::vector<rapidjson::Document> docs(texts.size());
  // Parsing is done before the loop, so only writing is timed.
  for (size_t i = 0; i < texts.size(); i++) docs[i].Parse(texts[i].data(), texts[i].size());
  rapidjson::StringBuffer buf;
  for (auto _ : state) {
    for (const auto& d : docs) {
      buf.Clear();
      // A writer tracks the nesting of one document, so each gets its own, while the buffer's
      // memory is reused.
      rapidjson::Writer<rapidjson::StringBuffer> w(buf);
      d.Accept(w);
      benchmark::DoNotOptimize(buf.GetString());
    }
  }
  Finish(state, texts);
}

void BM_WriteNlohmann(benchmark::State& state) {
  const auto& texts = Doc(static_cast<int>(state.range(0)));
  std::vector<nlohmann::json> docs;
  for (const auto& t : texts) docs.push_back(nlohmann::json::parse(t));
  for (auto _ : state) {
    // dump returns a new string on each call, so its allocation is part of this figure, unlike the
    // two writers above that reuse a buffer.
    for (const auto& j : docs) benchmark::DoNotOptimize(j.dump());
  }
  Finish(state, texts);
}

}  // namespace

// DenseRange includes both ends, so each benchmark runs for documents 0, 1 and 2. Adding a
// document means changing Doc, DocName and these ranges together.
BENCHMARK(BM_ParseQv)->DenseRange(0, 2);
BENCHMARK(BM_ParseQvNoArena)->DenseRange(0, 2);
BENCHMARK(BM_ParseRapidJSON)->DenseRange(0, 2);
BENCHMARK(BM_ParseNlohmann)->DenseRange(0, 2);
BENCHMARK(BM_WriteQv<false>)->DenseRange(0, 2);
BENCHMARK(BM_WriteQv<true>)->DenseRange(0, 2);
BENCHMARK(BM_WriteRapidJSON)->DenseRange(0, 2);
BENCHMARK(BM_WriteNlohmann)->DenseRange(0, 2);
