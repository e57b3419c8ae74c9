/*
 * Checks what a KeyRecord collects while a KeyWatch ties it to a SuperValue: the key asked for,
 * the kind of the read and its default. The usual pattern is to build a handle from JSON, open a
 * watch in an inner scope, read through the handle and compare the record as text. The tests also
 * fix the limits of a watch: its lifetime, its thread, and its object with that object's clones.
 */
#include "hux/MyProj/wrapper/key_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "corekit/strmap.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_testing.h"

namespace wrapper {
namespace {

// Entries are joined in the order Keys() gives them, so comparing this text also checks their
// order and shows an extra or missing entry.
std::string Listed(const KeyRecord& rec) {
  std::string out;
  for (const AskedKey& k : rec.Keys()) out += k.key + ":" + k.kind + "=" + k.def + ";";
  return out;
}

// What each kind of read tells the record: the key (a path's first step),
// the kind and the default.
TEST(KeyRecord, EachReadNamesItsKeyKindAndDefault) {
  struct Row {
    const char* name;
    std::function<void(const SuperValue&)> read;
    const char* want;
  };
  // Defaults are compared as text, so 2.5 reads "2.5" and an empty time reads as nothing. A path
  // of several steps gives two entries, its first step as a plain "value" and then the whole path.
  // The later rows fix how repeated reads of one key combine: a typed getter replaces a plain
  // lookup whichever comes first, and the first typed default stays.
  const Row rows[] = {
      {"text", [](const SuperValue& c) { c.StringByName("addr", ":8081"); }, "addr:text=:8081;"},
      {"empty text", [](const SuperValue& c) { c.StringByNameEmpty("addr", "x"); }, "addr:text=x;"},
      {"integer", [](const SuperValue& c) { c.IntByName("n", 42); }, "n:integer=42;"},
      {"decimal", [](const SuperValue& c) { c.AsInt("n", -1); }, "n:integer=-1;"},
      {"small integer", [](const SuperValue& c) { c.Int8ByName("lvl", 2); }, "lvl:integer=2;"},
      {"number", [](const SuperValue& c) { c.Float64ByName("km", 2.5); }, "km:number=2.5;"},
      {"float", [](const SuperValue& c) { c.Float32ByName("km", 0.5f); }, "km:number=0.5;"},
      {"bool", [](const SuperValue& c) { c.AsBool("on", true); }, "on:bool=true;"},
      {"truth word", [](const SuperValue& c) { c.BoolByName("on", false); }, "on:bool=false;"},
      {"duration", [](const SuperValue& c) { c.DurationByName("wait", 1000); }, "wait:duration=1000;"},
      {"time", [](const SuperValue& c) { c.AsDateTime("at", corekit::Time()); }, "at:time=;"},
      {"lookup", [](const SuperValue& c) { c.ValueByName("list"); }, "list:value=;"},
      {"exists", [](const SuperValue& c) { c.Exists("list"); }, "list:value=;"},
      {"path", [](const SuperValue& c) { c.StringByPath("redis.addr", "a"); }, "redis:value=;redis.addr:text=a;"},
      {"one-step path", [](const SuperValue& c) { c.StringByPath("addr", "a"); }, "addr:text=a;"},
      {"path lookup", [](const SuperValue& c) { c.ValueByPath("a.b.c"); }, "a:value=;a.b.c:value=;"},
      {"one-step path bool", [](const SuperValue& c) { c.BoolByPath("on", true); }, "on:bool=true;"},
      {"field list", [](const SuperValue& c) { c.RangeFieldsStrV("x;y", [](auto, auto) { return true; }); },
       "x:value=;y:value=;"},
      {"lookup then getter", [](const SuperValue& c) { c.Exists("p"); c.IntByName("p", 3); }, "p:integer=3;"},
      {"getter then lookup", [](const SuperValue& c) { c.IntByName("p", 3); c.Exists("p"); }, "p:integer=3;"},
      {"first default kept", [](const SuperValue& c) { c.IntByName("p", 3); c.IntByName("p", 4); }, "p:integer=3;"},
      {"a clone's reads", [](const SuperValue& c) { c.Clone().IntByName("p", 3); }, "p:integer=3;"},
      {"a member's own members", [](const SuperValue& c) { c.ValueByName("o").IntByName("p", 3); }, "o:value=;"},
  };
  for (const Row& r : rows) {
    KeyRecord rec;
    // Only "o" and "p" exist here, so most rows ask for absent keys: a read is recorded whether or
    // not it finds anything.
    const SuperValue conf = SV(R"({"o":{"p":1},"p":2})");
    {
      KeyWatch watch(conf, rec);
      r.read(conf);
    }
    EXPECT_EQ(Listed(rec), r.want) << r.name;
  }
}

TEST(KeyRecord, OnlyTheReadsWhileTheWatchLivesAreRecorded) {
  // The content has "adr" while the read asks for "addr": the default comes back and the asked key
  // is still recorded. "output" is present, yet its entry shows the default "" and not the value
  // "o".
  const SuperValue conf = SV(R"({"adr":"127.0.0.1:1","output":"o","type":"t"})");
  KeyRecord rec;
  {
    KeyWatch watch(conf, rec);
    EXPECT_EQ(conf.StringByName("addr", ":1"), ":1");
    conf.StringByName("output", "");
  }
  conf.StringByName("type", "");  // after the watch
  EXPECT_EQ(Listed(rec), "addr:text=:1;output:text=;");
}

// A plugin configured while another is (a plugin list loading its
// definitions): each record gets the reads of its own object only, and
// the outer one is watched again once the inner watch ends.
TEST(KeyRecord, NestedWatchesKeepTheirReadsApart) {
  const SuperValue outer = SV(R"({"list":[]})");
  const SuperValue inner = SV(R"({"addr":"x"})");
  KeyRecord outerRec, innerRec;
  {
    KeyWatch a(outer, outerRec);
    outer.ValueByName("list");
    {
      KeyWatch b(inner, innerRec);
      inner.StringByName("addr", "");
      // The inner watch is the newest one, but this read is of the outer object and still reaches
      // outerRec.
      outer.IntByName("during", 1);
    }
    outer.IntByName("after", 2);
    inner.StringByName("late", "");
  }
  outer.IntByName("gone", 3);
  EXPECT_EQ(Listed(outerRec), "list:value=;during:integer=1;after:integer=2;");
  EXPECT_EQ(Listed(innerRec), "addr:text=;");
}

// Reads on another thread, or of another object with the same content,
// are not the watched reader's.
TEST(KeyRecord, OnlyThisThreadsReadsOfThisObjectAreWatched) {
  const SuperValue conf = SV(R"({"a":1})");
  // Equal JSON but a separate tree, so its reads must not match the watch on conf.
  const SuperValue twin = SV(R"({"a":1})");
  KeyRecord rec;
  KeyWatch watch(conf, rec);
  twin.IntByName("b", 0);
  // Joining at once keeps conf in use by one thread at a time and ends the read before the record
  // is checked.
  std::thread([&] { conf.IntByName("c", 0); }).join();
  EXPECT_TRUE(rec.Keys().empty());
}

}  // namespace
}  // namespace wrapper
