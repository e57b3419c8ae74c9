// Command-line flag sets with a tolerant mode.
//
// One command line serves several components, each knowing only its own
// options. A component builds a set in mode 3 (or calls TryFlagParse),
// defines its flags and parses the whole command line: options it does not
// know are skipped. Parsing stops at the first argument that is not an
// option, so options meant for several components are written -name=value.
// One or two leading dashes are the same; "--" ends the options.
//
// A FlagSet is not guarded: build, fill and parse it on one thread.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/error.h"

namespace utils {

// The reaction to a bad argument.
using ErrorHandling = int;
inline constexpr ErrorHandling ContinueOnError = 0;  // message and usage written, error returned
inline constexpr ErrorHandling ExitOnError = 1;      // message and usage written, exit 2 (help: 0)
inline constexpr ErrorHandling PanicOnError = 2;     // message and usage written, corekit::Panic thrown
inline constexpr ErrorHandling SkipOnError = 3;      // nothing written, the argument skipped
// Any other value writes like 0 to 2 and then skips like 3.

// The error of a help request ("-h", "-help" undefined): one shared value,
// compared by identity.
const corekit::Error& ErrHelp();

// A flag's value holder.
class Value {
 public:
  virtual ~Value() = default;
  virtual corekit::Error Set(const std::string& text) = 0;
  virtual std::string String() const = 0;
  // The text form of a fresh value of this kind; a default equal to it is
  // not shown in the usage text.
  virtual std::string ZeroString() const { return std::string(); }
};

// A value that can be a switch: when IsBoolFlag() is true the flag never
// takes the next argument as its value.
class boolFlag : public Value {
 public:
  virtual bool IsBoolFlag() const = 0;
};

// The text value holder, bound to a caller's variable.
class stringValue : public Value {
 public:
  explicit stringValue(std::string* target) : target_(target) {}
  corekit::Error Set(const std::string& text) override;
  std::string String() const override { return *target_; }
  std::any Get() const { return *target_; }

 private:
  std::string* target_;
};

std::shared_ptr<stringValue> newStringValue(std::string value, std::string* target);

struct Flag {
  std::string Name;  // without dashes
  std::string Usage;
  std::shared_ptr<utils::Value> Value;
  std::string DefValue;  // the value's text at definition time
};

// (kind name, usage): the name between the first pair of back quotes of
// the usage (the quotes removed), else "string" for text values, "" for
// switches and "value" for other kinds.
std::pair<std::string, std::string> UnquoteUsage(const Flag& flag);

class FlagSet {
 public:
  FlagSet(std::string name, ErrorHandling errorHandling)
      : name(std::move(name)), errorHandling(errorHandling) {}

  // Prints the usage text; when empty the set's own default printer is used.
  std::function<void()> Usage;

  // Defining a name twice writes "<set> flag redefined: <name>" and throws
  // corekit::Panic with it: flags are defined by program code.
  void Var(std::shared_ptr<Value> value, const std::string& name, const std::string& usage);
  // Stores value into *target and defines a text flag bound to it.
  void StringVar(std::string* target, const std::string& name, const std::string& value, const std::string& usage);

  // Parses the arguments (without the program path); see ErrorHandling.
  corekit::Error Parse(const std::vector<std::string>& arguments);
  bool Parsed() const { return parsed; }
  // The arguments from the point where parsing stopped.
  const std::vector<std::string>& Args() const { return args; }
  // The flags given on the parsed command line, by name.
  const std::unordered_map<std::string, Flag>& Actual() const { return actual; }

  // Every defined flag in ascending byte order of the names.
  void VisitAll(const std::function<void(const Flag&)>& visitor) const;
  // Where messages and usage go: the set's writer, or standard error.
  std::ostream& Output() const;
  void SetOutput(std::ostream* output) { this->output = output; }
  // One block per defined flag: "  -name kind", the usage, the default.
  void PrintDefaults() const;

 private:
  std::vector<Flag> sortFlags() const;
  void usage() const;
  void defaultUsage() const;
  corekit::Error failf(std::string message);
  // (consumed a flag, error); false without error means parsing stopped.
  std::pair<bool, corekit::Error> parseOne();

  std::string name;
  bool parsed = false;
  std::unordered_map<std::string, Flag> actual;
  std::unordered_map<std::string, Flag> formal;
  std::vector<std::string> args;
  ErrorHandling errorHandling;
  std::ostream* output = nullptr;
};

inline FlagSet NewFlagSet(std::string name, ErrorHandling errorHandling) {
  return FlagSet(std::move(name), errorHandling);
}

// Builds a tolerant set named "flag-parse", lets define add the caller's
// flags, and parses the process's arguments into them; the result of the
// parse is dropped. Safe to call from several threads: each call has its
// own set.
void TryFlagParse(const std::function<void(FlagSet&)>& define);

// The process-wide set: named after the program path, ExitOnError. No
// function of the package parses it.
FlagSet& CommandLine();
// Replaces the printer that the process-wide set's usage calls; it first
// writes "Usage of <program>:" and the blocks of PrintDefaults().
void SetUsage(std::function<void()> printer);
// PrintDefaults of the process-wide set.
void PrintDefaults();

}  // namespace utils
