/*
 * Exercises the factory through its public functions: exact error texts, arguments and results
 * passed through, and walks that change the table. The tables last as long as the process and
 * there is no call to remove a creation function, so each of those gets a name that only one test
 * uses. Named values are removed by the test that stores them.
 */
#include "corekit/factory/factory.h"

#include <gtest/gtest.h>

#include <set>

namespace factory {
namespace {

// The tag comes back as the created object and so tells which registration answered.
t_createfun Returning(int64_t tag) {
  return [tag](const corekit::Args&) { return std::pair{std::any(tag), corekit::Error()}; };
}

TEST(FactoryTest, SecondRegistrationFailsLoudlyAndFirstStays) {
  ASSERT_FALSE(RegisterCreateFunc("test.dup", Returning(1)));
  // Capturing starts after the first registration, so the expected text is all that the second one
  // wrote.
  testing::internal::CaptureStderr();
  corekit::Error err = RegisterCreateFunc("test.dup", Returning(2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "test.dup is registed\n");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error(), "test.dup is registed!");
  auto [obj, cerr] = CreateInstance("test.dup");
  EXPECT_FALSE(cerr);
  // 1 is the first function's tag; 2 would mean that the duplicate had replaced it.
  EXPECT_EQ(std::any_cast<int64_t>(obj), 1);
}

TEST(FactoryTest, UnregisteredAndNullFunctionsFailAsUnregistered) {
  auto [obj, err] = CreateInstance("test.never");
  EXPECT_FALSE(obj.has_value());
  EXPECT_EQ(err.Error(), "[test.never]未注册创建方法");

  // Registering null succeeds, yet the name still behaves as unregistered.
  ASSERT_FALSE(RegisterCreateFunc("test.null", nullptr));
  EXPECT_EQ(CreateInstance("test.null").second.Error(), "[test.null]未注册创建方法");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RegisterCreateFunc("test.null", Returning(7)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(std::any_cast<int64_t>(CreateInstance("test.null").first), 7);
}

TEST(FactoryTest, NamesOfRegisteredFunctionsComeSortedWithoutNullOnes) {
  ASSERT_FALSE(RegisterCreateFunc("test.names.b", Returning(1)));
  ASSERT_FALSE(RegisterCreateFunc("test.names.a", Returning(2)));
  ASSERT_FALSE(RegisterCreateFunc("test.names.null", nullptr));
  std::vector<std::string> names;
  for (const std::string& n : CreateFuncNames()) {
    // Other tests share the table, so only this test's names are kept. rfind from position 0 can
    // match only at the start, which makes it a prefix test.
    if (n.rfind("test.names.", 0) == 0) names.push_back(n);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"test.names.a", "test.names.b"}));
}

TEST(FactoryTest, ArgumentsPassThroughUnchangedAndResultsComeBackUnchanged) {
  corekit::Args seen;
  const corekit::Error failure = corekit::NewError("boom");
  RegisterCreateFunc("test.echo", [&](const corekit::Args& args) {
    seen = args;
    return std::pair{std::any(), args.empty() ? corekit::Error() : failure};
  });
  auto [obj, err] = CreateInstance("test.echo");
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(obj.has_value());
  EXPECT_FALSE(err);

  err = CreateInstance("test.echo", corekit::MakeArgs("a", 2, true)).second;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(std::any_cast<std::string>(seen[0]), "a");
  // any_cast needs the exact type: the literal 2 arrives as int64_t and the text as std::string.
  EXPECT_EQ(std::any_cast<int64_t>(seen[1]), 2);
  EXPECT_TRUE(std::any_cast<bool>(seen[2]));
  // Errors compare by identity, so this proves that the same value came back, not just one with
  // equal text.
  EXPECT_TRUE(err == failure);
}

TEST(FactoryTest, CreationFunctionMayCreateByNameItself) {
  RegisterCreateFunc("test.inner", Returning(5));
  // The inner call takes the factory's lock again, which relies on CreateInstance having let go of
  // it.
  RegisterCreateFunc("test.outer", [](const corekit::Args&) { return CreateInstance("test.inner"); });
  EXPECT_EQ(std::any_cast<int64_t>(CreateInstance("test.outer").first), 5);
}

TEST(FactoryTest, NamedValuesStoreOverwriteAndRemove) {
  EXPECT_FALSE(GetVar("test.v").has_value());
  RegisterVar("test.v", std::string("x"));
  RegisterVar("test.v", int64_t{3});
  EXPECT_EQ(std::any_cast<int64_t>(GetVar("test.v")), 3);
  RemoveVar("test.v");
  EXPECT_FALSE(GetVar("test.v").has_value());
  RemoveVar("test.v");  // absent: nothing happens
  RegisterVar("", std::string("empty name"));
  EXPECT_EQ(std::any_cast<std::string>(GetVar("")), "empty name");
  EXPECT_FALSE(GetVar(" ").has_value());
  RemoveVar("");
}

TEST(FactoryTest, RangeStopsAtFirstTrue) {
  RegisterVar("test.r1", int64_t{1});
  RegisterVar("test.r2", int64_t{2});
  int calls = 0;
  // The condition is true on the first call, so the walk stops there although two values or more
  // are stored.
  RangeVarListEx([&](const std::string&, const std::any&) { return ++calls > 0; });
  EXPECT_EQ(calls, 1);

  std::multiset<std::string> names;
  RangeVarListEx([&](const std::string& name, const std::any&) {
    names.insert(name);
    // Needs the exclusive lock, which it could not get while the walk held the shared one.
    RegisterVar("test.r3", int64_t{3});  // the walk holds no lock
    return false;
  });
  // A multiset would reveal a name visited twice.
  EXPECT_EQ(names.count("test.r1"), 1u);
  EXPECT_EQ(names.count("test.r2"), 1u);
  RemoveVar("test.r1");
  RemoveVar("test.r2");
  RemoveVar("test.r3");
}

}  // namespace
}  // namespace factory
