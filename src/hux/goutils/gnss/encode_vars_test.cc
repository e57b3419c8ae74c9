/*
 * Pins down how option text becomes filter, switches and signal lists, and what survives a reload,
 * a reset or a clone. SignalListsAndBands loads one record again and again on purpose, so the
 * order of its loads matters: some expectations depend on what an earlier load left behind. The
 * last test covers the parts of a record that a clone leaves empty, and the three ways of
 * resetting the builder.
 */
#include "hux/goutils/gnss/encode_vars.h"

#include <gtest/gtest.h>

namespace gnss {
namespace {

TEST(EncodeVars, SystemsOnly) {
  EncodeVars v;
  // Without C2 and C3 both switches would go off; BD2=1 and BD3=1 turn them on again while the
  // lists stay empty.
  v.LoadFromUrlEncode("SYS=GRCEJ&BD2=1&BD3=1");
  EXPECT_EQ(v.NaviSysFilter, "GRCEJ");
  EXPECT_TRUE(v.BD2_enable);
  EXPECT_TRUE(v.BD3_enable);
  EXPECT_TRUE(v.BDS_SigWl.empty());
  EXPECT_TRUE(v.GPS_SigWl.empty());
  EXPECT_EQ(v.Status(), "sys:GRCEJ, bd3:true");
}

TEST(EncodeVars, SignalListsAndBands) {
  EncodeVars v;
  v.LoadFromUrlEncode("C3=B1C,2I&G=L1");
  EXPECT_EQ(v.BD3_SigWl, (SigList{30, 31, 32, 2}));
  EXPECT_EQ(v.BDS_SigWl, (SigList{30, 31, 32, 2}));
  EXPECT_EQ(v.GPS_SigWl, (SigList{2, 3, 4, 30, 31, 32}));
  EXPECT_TRUE(v.BD3_enable);
  EXPECT_FALSE(v.BD2_enable);
  EXPECT_EQ(v.NaviSysFilter, "CG");
  EXPECT_EQ(v.String(),
            "BD3:1, BDS_Del_Prns:[], BDS_Sign:[30 31 32 2],  GPS_Sign:[2 3 4 30 31 32], GAL_Sign:[], GLO_Sign:[]");

  // B1 occurs in both values, yet its ids 2 3 4 appear once in the merged list.
  v.LoadFromUrlEncode("C2=B1&C3=B1,B1C");
  EXPECT_EQ(v.BDS_SigWl, (SigList{2, 3, 4, 30, 31, 32}));
  // BDS_SigWl stays when both BeiDou lists are empty.
  v.LoadFromUrlEncode("G=1C");
  EXPECT_EQ(v.BDS_SigWl, (SigList{2, 3, 4, 30, 31, 32}));
  EXPECT_FALSE(v.BD2_enable);
  EXPECT_EQ(v.NaviSysFilter, "G");

  // "1C" matches no BeiDou code or band, so the list is empty. The value alone would still switch
  // BD3 on, which is why BD3=no is needed to see it off.
  v.LoadFromUrlEncode("C3=1C&BD3=no");
  EXPECT_TRUE(v.BD3_SigWl.empty());
  EXPECT_FALSE(v.BD3_enable);
  EXPECT_EQ(v.NaviSysFilter, "");

  v.LoadFromUrlEncode("G=,1C");  // the empty item matches the table's empty first row
  EXPECT_EQ(v.GPS_SigWl, (SigList{1, 2}));
  EXPECT_EQ(v.NaviSysFilter, "G");
  // For C3 the empty item is skipped, and the blanks around 7I are trimmed before the lookup.
  v.LoadFromUrlEncode("C3=,B1, 7I \t");
  EXPECT_EQ(v.BD3_SigWl, (SigList{2, 3, 4, 14}));

  v.LoadFromUrlEncode("E=E5ab&R=G2&J=L6");
  EXPECT_EQ(v.GAL_SigWl, (SigList{18, 19, 20}));
  EXPECT_EQ(v.GLO_SigWl, (SigList{8, 9}));
  EXPECT_EQ(v.QZS_SigWl, (SigList{9, 10, 11}));
  EXPECT_EQ(v.NaviSysFilter, "REJ");
  // The lowercase band name matches nothing, but SYS still puts E into the filter.
  v.LoadFromUrlEncode("E=e5ab&SYS=GE");
  EXPECT_TRUE(v.GAL_SigWl.empty());
  EXPECT_EQ(v.NaviSysFilter, "GE");
}

TEST(EncodeVars, Switches) {
  EncodeVars v;
  // The value is percent-encoded, so URL decoding has to happen before the text is read as a
  // boolean.
  v.LoadFromUrlEncode("BD2=%E6%98%AF");
  EXPECT_TRUE(v.BD2_enable);
  // Switching BD2 off does not discard its list.
  v.LoadFromUrlEncode("C2=B1&BD2=0");
  EXPECT_FALSE(v.BD2_enable);
  EXPECT_EQ(v.BD2_SigWl, (SigList{2, 3, 4}));
}

TEST(EncodeVars, BeidouPrnsToDrop) {
  EncodeVars v;
  v.SetBdsDelPrnlst("1,2,66,67, 5,x");
  EXPECT_EQ(v.BDS_DelPrns, (SigList{2, 66}));
  v.SetBdsDelPrnlst("");
  EXPECT_TRUE(v.BDS_DelPrns.empty());
}

TEST(EncodeVars, CloneResetAndBuilder) {
  EncodeVars v;
  v.LoadFromUrlEncode("C3=B1&G=L5&SYS=CG");
  v.SetBdsDelPrnlst("3");
  // The fields set from here on are ones that loading leaves alone, which lets the clone checks
  // tell copied options from state that stays behind.
  v.BDS_SigFixed = {5};
  v.TagStr = "tag";
  v.BuilderResetFlag = 1;
  v.CreateTransVars();
  ASSERT_NE(v.TransVars, nullptr);
  EXPECT_EQ(v.TransVars->GetCp(1, 1, 1), 0);

  std::unique_ptr<EncodeVars> c = v.Clone();
  EXPECT_EQ(c->NaviSysFilter, "CG");
  EXPECT_EQ(c->BDS_SigWl, v.BDS_SigWl);
  EXPECT_EQ(c->GPS_SigWl, (SigList{22, 23, 24}));
  EXPECT_EQ(c->BDS_DelPrns, SigList{3});
  EXPECT_EQ(c->BuilderResetFlag, 1);
  EXPECT_TRUE(c->BDS_SigFixed.empty());
  EXPECT_EQ(c->TagStr, "");
  EXPECT_EQ(c->TransVars, nullptr);

  v.Builder.AppendStr("abc");
  v.ResetBuilder();
  EXPECT_EQ(v.Builder.Len(), 0);
  EXPECT_GT(v.Builder.Cap(), 0);
  v.Builder.AppendStr("abc");
  v.BuilderResetFlag = 2;
  v.ResetBuilder();
  EXPECT_EQ(v.Builder.Len(), 3);
  v.BuilderResetFlag = 0;
  v.ResetBuilder();
  EXPECT_EQ(v.Builder.Cap(), 0);

  v.Reset();
  EXPECT_TRUE(v.BD2_enable);
  EXPECT_TRUE(v.BDS_SigWl.empty());
  EXPECT_TRUE(v.BDS_DelPrns.empty());
  // The filter outlives Reset, unlike the lists.
  EXPECT_EQ(v.NaviSysFilter, "CG");
}

}  // namespace
}  // namespace gnss
