/*
 * Turns option text into the signal lists, switches and system filter that steer MSM encoding.
 * LoadFromUrlEncode decodes the form text, sends each signal value through ParseSigList and
 * collects a system letter for each list that gained ids. The explicit SYS, BD2 and BD3 keys are
 * applied last because they override what the lists implied. Clone builds on Reset and CopyFrom,
 * so a field that neither touches keeps its default in the copy.
 */
#include "hux/goutils/gnss/encode_vars.h"

#include <algorithm>
#include <limits>

#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/text_convert.h"
#include "corekit/text_split.h"
#include "corekit/text_trim.h"
#include "hux/goutils/gnss/navi_sys.h"
#include "hux/goutils/gnss/signal_tables.h"

namespace gnss {

// The comparison is case-sensitive and alternative spellings have rows of their own: "B2a" and
// "B2A" both match, while "b2a" gives an empty list.
SigList FreqBand2Sigs(uint8_t sys, std::string_view band) {
  struct Band {
    uint8_t sys;
    std::string_view name;
    SigList sigs;
  };
  static const Band kBands[] = {
      {NaviSysBDS, "B1", {2, 3, 4}},         {NaviSysBDS, "B1I", {2, 3, 4}},
      {NaviSysBDS, "B1C", {30, 31, 32}},     {NaviSysBDS, "B1c", {30, 31, 32}},
      {NaviSysBDS, "B2", {14, 15, 16}},      {NaviSysBDS, "B2I", {14, 15, 16}},
      {NaviSysBDS, "B3", {8, 9, 10}},        {NaviSysBDS, "B3I", {8, 9, 10}},
      {NaviSysBDS, "B2a", {22, 23, 24}},     {NaviSysBDS, "B2A", {22, 23, 24}},
      {NaviSysBDS, "B2b", {25}},             {NaviSysBDS, "B2B", {25}},
      {NaviSysGPS, "L1", {2, 3, 4, 30, 31, 32}}, {NaviSysGPS, "L2", {8, 9, 10, 15, 16, 17}},
      {NaviSysGPS, "L5", {22, 23, 24}},      {NaviSysGLO, "G1", {2, 3}},
      {NaviSysGLO, "G2", {8, 9}},            {NaviSysGAL, "E1", {2, 3, 4, 5, 6}},
      {NaviSysGAL, "E6", {8, 9, 10, 11, 12}}, {NaviSysGAL, "E5a", {22, 23, 24}},
      {NaviSysGAL, "E5A", {22, 23, 24}},     {NaviSysGAL, "E5b", {14, 15, 16}},
      {NaviSysGAL, "E5B", {14, 15, 16}},     {NaviSysGAL, "E5AB", {18, 19, 20}},
      {NaviSysGAL, "E5ab", {18, 19, 20}},    {NaviSysQZS, "L1", {2, 30, 31, 32}},
      {NaviSysQZS, "L2", {15, 16, 17}},      {NaviSysQZS, "L5", {22, 23, 24}},
      {NaviSysQZS, "L6", {9, 10, 11}},
  };
  for (const Band& b : kBands) {
    if (b.sys == sys && b.name == band) return b.sigs;
  }
  return {};
}

namespace {

constexpr int kAllParts = std::numeric_limits<int>::max();

// The ids of a "," list of RINEX codes and band names; empty items are
// skipped only when skipEmpty is set (else they match the empty first row
// of the table, id 1).
SigList ParseSigList(uint8_t sys, std::string_view value, bool skipEmpty) {
  SigList out;
  for (std::string_view raw : corekit::SplitN(value, ",", kAllParts)) {
    const std::string item = corekit::Trim(raw);
    if (item.empty() && skipEmpty) continue;
    // A RINEX code is tried before a band name, so "B1C,2I" for BeiDou gives 30 31 32 from the
    // band and then 2 from the code. An unknown name adds nothing and raises no error. Repeats
    // stay in the list: "B1,2I" gives 2 3 4 2.
    if (const uint8_t id = SigRinexID2SigV(sys, item); id != 0) {
      out.push_back(id);
      continue;
    }
    const SigList band = FreqBand2Sigs(sys, item);
    out.insert(out.end(), band.begin(), band.end());
  }
  return out;
}

std::string Get(const corekit::StrMap& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

// "[2 3 4]"
std::string ListText(const SigList& l) {
  std::string out = "[";
  for (size_t i = 0; i < l.size(); ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(l[i]);
  }
  return out + "]";
}

}  // namespace

void EncodeVars::LoadFromUrlEncode(std::string_view text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  std::string letters;

  const std::string c3 = Get(m, "C3"), c2 = Get(m, "C2");
  // The presence of a value sets the switch, not what it parses to. Without C3 the switch goes off
  // even if it was on before, and the same holds for C2.
  BD3_enable = !c3.empty();
  BD3_SigWl = c3.empty() ? SigList() : ParseSigList(NaviSysBDS, c3, true);
  BD2_enable = !c2.empty();
  BD2_SigWl = c2.empty() ? SigList() : ParseSigList(NaviSysBDS, c2, false);
  // The BD2 ids keep their order and come first, followed by BD3 ids not yet present: 2 3 4 joined
  // with 2 3 4 30 31 32 gives 2 3 4 30 31 32. With both lists empty, BDS_SigWl keeps its earlier
  // content and no "C" is added.
  if (!BD2_SigWl.empty() || !BD3_SigWl.empty()) {
    SigList all = BD2_SigWl;
    for (uint8_t s : BD3_SigWl) {
      if (std::find(all.begin(), all.end(), s) == all.end()) all.push_back(s);
    }
    BDS_SigWl = std::move(all);
    letters += "C";
  }

  struct Sys {
    const char* key;
    uint8_t sys;
    SigList* list;
  };
  for (const Sys& s : {Sys{"G", NaviSysGPS, &GPS_SigWl}, Sys{"R", NaviSysGLO, &GLO_SigWl},
                       Sys{"E", NaviSysGAL, &GAL_SigWl}, Sys{"J", NaviSysQZS, &QZS_SigWl}}) {
    const std::string v = Get(m, s.key);
    *s.list = v.empty() ? SigList() : ParseSigList(s.sys, v, false);
    if (!s.list->empty()) letters += s.key;
  }

  const std::string sys = Get(m, "SYS");
  // SYS replaces the collected letters entirely, so it can name systems that have no signal list.
  NaviSysFilter = sys.empty() ? letters : sys;
  // These two run after the C2 and C3 handling so that an explicit switch wins; a missing or empty
  // key leaves the switch as set above.
  if (const std::string v = Get(m, "BD2"); !v.empty()) BD2_enable = corekit::TryStrToBool(v, false);
  if (const std::string v = Get(m, "BD3"); !v.empty()) BD3_enable = corekit::TryStrToBool(v, false);
}

void EncodeVars::SetBdsDelPrnlst(std::string_view text) {
  SigList out;
  for (std::string_view item : corekit::SplitN(text, ",", kAllParts)) {
    // Text that does not parse becomes 0 and falls out of the range check, which also keeps the
    // cast to uint8_t lossless. Items are not trimmed, so "1,2,66,67, 5,x" leaves 2 and 66.
    const int64_t v = corekit::ParseInt64(item, 10).value_or(0);
    if (v >= 2 && v <= 66) out.push_back(static_cast<uint8_t>(v));
  }
  BDS_DelPrns = std::move(out);
}

// NaviSysFilter, BuilderResetFlag, TagStr, TransVars and the builder are left as they are.
void EncodeVars::Reset() {
  BD3_enable = true;
  BD2_enable = true;
  for (SigList* l : {&BDS_SigWl, &BDS_SigFixed, &BD3_SigWl, &BD2_SigWl, &GPS_SigWl, &GLO_SigWl, &GLO_SigFixed,
                     &GAL_SigWl, &QZS_SigWl, &BDS_DelPrns}) {
    l->clear();
  }
  BDS_B1c_Id = 0;
  BDS_B2a_Id = 0;
}

void EncodeVars::CopyFrom(const EncodeVars& o) {
  NaviSysFilter = o.NaviSysFilter;
  BD3_enable = o.BD3_enable;
  BD2_enable = o.BD2_enable;
  BD3_SigWl = o.BD3_SigWl;
  BD2_SigWl = o.BD2_SigWl;
  BDS_DelPrns = o.BDS_DelPrns;
  BDS_SigWl = o.BDS_SigWl;
  GPS_SigWl = o.GPS_SigWl;
  GLO_SigWl = o.GLO_SigWl;
  GLO_SigFixed = o.GLO_SigFixed;
  GAL_SigWl = o.GAL_SigWl;
  QZS_SigWl = o.QZS_SigWl;
  BuilderResetFlag = o.BuilderResetFlag;
}

// TransVars is a shared pointer and is not copied, so the clone does not share phase continuity
// with the source stream. A caller that needs it must call CreateTransVars on the clone.
std::unique_ptr<EncodeVars> EncodeVars::Clone() const {
  auto c = std::make_unique<EncodeVars>();
  c->Reset();
  c->CopyFrom(*this);
  return c;
}

void EncodeVars::ResetBuilder() {
  // Flag 1 drops the content but keeps the capacity for the next output; with flag 2 later appends
  // continue after the existing bytes.
  switch (BuilderResetFlag) {
    case 1: Builder.Cleanup(); break;
    case 2: break;
    default: Builder.Reset(); break;
  }
}

std::string EncodeVars::Status() const { return corekit::Sprintf("sys:%s, bd3:%v", NaviSysFilter, BD3_enable); }

std::string EncodeVars::String() const {
  // BD2_enable and QZS_SigWl do not appear in the text, so records with equal text can still
  // differ.
  return corekit::Sprintf("BD3:%d, BDS_Del_Prns:%s, BDS_Sign:%s,  GPS_Sign:%s, GAL_Sign:%s, GLO_Sign:%s",
                          BD3_enable ? 1 : 0, ListText(BDS_DelPrns), ListText(BDS_SigWl), ListText(GPS_SigWl),
                          ListText(GAL_SigWl), ListText(GLO_SigWl));
}

}  // namespace gnss
