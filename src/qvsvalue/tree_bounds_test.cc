#include "qvsvalue/tree_bounds.h"

#include <string>

#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

// The compact text of v after a MessagePack round trip.
std::string PackedBack(QvValue* v) {
  std::string packed;
  v->ToMsgPack(packed);
  NodeRef back = NewValue(kArray);
  EXPECT_FALSE(back->LoadFromMsgPack(packed, false));
  return Compact(back.get());
}

std::string Dots(size_t steps) {
  std::string path = "a";
  for (size_t i = 1; i < steps; i++) path += ".a";
  return path;
}

TEST(TreeBounds, LongPathsShapeNoTree) {
  EXPECT_FALSE(CheckPathSteps(Dots(kMaxPathSteps)));
  EXPECT_EQ(CheckPathSteps(Dots(kMaxPathSteps + 1)).Error(), "path has more than 64 steps");

  NodeRef v = NewValue(kObject);
  const std::string path = Dots(100000);
  Names names;
  for (size_t start = 0; start < path.size(); start += 2) names.push_back(std::string_view(path).substr(start, 1));
  EXPECT_FALSE(v->ForcePath(kObject, names));
  EXPECT_EQ(Compact(v.get()), "{}");
  EXPECT_TRUE(v->ForcePath(kObject, Names(kMaxPathSteps, "a")));
}

// A tree deeper than the bound, however it was built, is written and
// copied down to the bound and as null below it.
TEST(TreeBounds, WalksStopAtTheDepthBound) {
  constexpr int kDeeper = kMaxTreeDepth + 500;
  NodeRef root = NewValue(kArray);
  NodeRef cur = root;
  for (int i = 1; i < kDeeper; i++) cur = cur->Append(kArray);
  cur->Append(kInt)->SetInt(7);

  const std::string cut = std::string(kMaxTreeDepth, '[') + "null" + std::string(kMaxTreeDepth, ']');
  EXPECT_EQ(Compact(root.get()), cut);
  std::string indented;
  root->ToJson(true, 2, true, indented);
  EXPECT_NE(indented.find("null"), std::string::npos);
  EXPECT_EQ(indented.find('7'), std::string::npos);

  EXPECT_EQ(Compact(root->Clone(false).get()), cut);

  EXPECT_EQ(PackedBack(root.get()), cut);

  NodeRef doc = NewValue(kObject);
  doc->SetKeyValue("a", root.get());
  std::string bson;
  doc->ToBson(bson);
  EXPECT_FALSE(bson.empty());

  EXPECT_FALSE(root->Equal(root->Clone(false).get()));  // not walked to the end
  EXPECT_TRUE(root->Equal(root.get()));
}

// The shallowest tree the readers refuse is still written whole.
TEST(TreeBounds, TreesWithinTheBoundAreWrittenWhole) {
  const std::string full = std::string(kMaxTreeDepth, '[') + "7" + std::string(kMaxTreeDepth, ']');
  NodeRef v = Parse(full);
  EXPECT_EQ(Compact(v.get()), full);
  EXPECT_EQ(Compact(v->Clone(false).get()), full);
  EXPECT_EQ(PackedBack(v.get()), full);
}

}  // namespace
}  // namespace qvsvalue
