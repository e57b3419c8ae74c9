#include "hux/goutils/utils/flag_set.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "corekit/catch_panic.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/immortal.h"

namespace utils {
namespace {

bool IsSwitch(const Value& v) {
  const auto* b = dynamic_cast<const boolFlag*>(&v);
  return b != nullptr && b->IsBoolFlag();
}

std::string ReplaceLineEnds(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += "    \t";
  }
  return out;
}

struct UsagePrinter {
  std::mutex mu;
  std::function<void()> printer;  // guarded by mu
};

UsagePrinter& PackageUsage() {
  static UsagePrinter& u = corekit::Immortal<UsagePrinter>();
  return u;
}

std::string ProgramPath() {
  const auto& args = corekit::ProcessArgs();
  return args.empty() ? std::string() : args[0];
}

void DefaultPackageUsage() {
  CommandLine().Output() << corekit::Sprintf("Usage of %s:\n", ProgramPath());
  PrintDefaults();
}

}  // namespace

const corekit::Error& ErrHelp() {
  static const corekit::Error& err = corekit::NewProcessError("flag: help requested");
  return err;
}

corekit::Error stringValue::Set(const std::string& text) {
  *target_ = text;
  return corekit::Error();
}

std::shared_ptr<stringValue> newStringValue(std::string value, std::string* target) {
  *target = std::move(value);
  return std::make_shared<stringValue>(target);
}

std::pair<std::string, std::string> UnquoteUsage(const Flag& flag) {
  const std::string& usage = flag.Usage;
  size_t open = usage.find('`');
  if (open != std::string::npos) {
    size_t close = usage.find('`', open + 1);
    if (close != std::string::npos) {
      std::string name = usage.substr(open + 1, close - open - 1);
      return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
    }
  }
  if (dynamic_cast<const stringValue*>(flag.Value.get()) != nullptr) return {"string", usage};
  if (IsSwitch(*flag.Value)) return {"", usage};
  return {"value", usage};
}

void FlagSet::Var(std::shared_ptr<Value> value, const std::string& flagName, const std::string& usageText) {
  if (formal.count(flagName) != 0) {
    std::string msg = name.empty() ? corekit::Sprintf("flag redefined: %s", flagName)
                                   : corekit::Sprintf("%s flag redefined: %s", name, flagName);
    Output() << msg << "\n";
    throw corekit::Panic(std::any(msg));
  }
  std::string def = value->String();
  formal[flagName] = Flag{flagName, usageText, std::move(value), std::move(def)};
}

void FlagSet::StringVar(std::string* target, const std::string& flagName, const std::string& value,
                        const std::string& usageText) {
  Var(newStringValue(value, target), flagName, usageText);
}

std::vector<Flag> FlagSet::sortFlags() const {
  std::vector<Flag> out;
  out.reserve(formal.size());
  for (const auto& [n, f] : formal) out.push_back(f);
  std::sort(out.begin(), out.end(), [](const Flag& a, const Flag& b) { return a.Name < b.Name; });
  return out;
}

void FlagSet::VisitAll(const std::function<void(const Flag&)>& visitor) const {
  for (const auto& f : sortFlags()) visitor(f);
}

std::ostream& FlagSet::Output() const { return output != nullptr ? *output : std::cerr; }

void FlagSet::PrintDefaults() const {
  VisitAll([this](const Flag& flag) {
    std::string b = "  -" + flag.Name;
    auto [kind, usageText] = UnquoteUsage(flag);
    if (!kind.empty()) b += " " + kind;
    b += b.size() <= 4 ? "\t" : "\n    \t";
    b += ReplaceLineEnds(usageText);
    if (flag.DefValue != flag.Value->ZeroString()) {
      bool text = dynamic_cast<const stringValue*>(flag.Value.get()) != nullptr;
      b += corekit::Sprintf(text ? " (default %q)" : " (default %v)", flag.DefValue);
    }
    Output() << b << "\n";
  });
}

void FlagSet::defaultUsage() const {
  Output() << (name.empty() ? std::string("Usage:\n") : corekit::Sprintf("Usage of %s:\n", name));
  PrintDefaults();
}

void FlagSet::usage() const {
  if (Usage) {
    Usage();
  } else {
    defaultUsage();
  }
}

corekit::Error FlagSet::failf(std::string message) {
  corekit::Error err = corekit::NewError(std::move(message));
  if (errorHandling == SkipOnError) return err;
  Output() << err.Error() << "\n";
  usage();
  return err;
}

std::pair<bool, corekit::Error> FlagSet::parseOne() {
  if (args.empty()) return {false, corekit::Error()};
  const std::string s = args.front();
  if (s.size() < 2 || s[0] != '-') return {false, corekit::Error()};
  size_t dashes = 1;
  if (s[1] == '-') {
    dashes = 2;
    if (s.size() == 2) {  // "--" ends the flags
      args.erase(args.begin());
      return {false, corekit::Error()};
    }
  }
  std::string flagName = s.substr(dashes);
  if (flagName[0] == '-' || flagName[0] == '=') {
    args.erase(args.begin());  // so that a tolerant set goes on with the next one
    return {false, failf(corekit::Sprintf("bad flag syntax: %s", s))};
  }
  args.erase(args.begin());

  bool hasValue = false;
  std::string value;
  if (size_t eq = flagName.find('=', 1); eq != std::string::npos) {
    value = flagName.substr(eq + 1);
    hasValue = true;
    flagName.resize(eq);
  }

  auto it = formal.find(flagName);
  if (it == formal.end()) {
    if (flagName == "help" || flagName == "h") {
      usage();
      return {false, ErrHelp()};
    }
    return {false, failf(corekit::Sprintf("flag provided but not defined: -%s", flagName))};
  }
  Flag& flag = it->second;
  if (IsSwitch(*flag.Value)) {
    if (hasValue) {
      if (corekit::Error err = flag.Value->Set(value)) {
        return {false, failf(corekit::Sprintf("invalid boolean value %q for -%s: %v", value, flagName, err))};
      }
    } else if (corekit::Error err = flag.Value->Set("true")) {
      return {false, failf(corekit::Sprintf("invalid boolean flag %s: %v", flagName, err))};
    }
  } else {
    if (!hasValue && !args.empty()) {
      // The next argument is the value, whatever it looks like.
      value = args.front();
      args.erase(args.begin());
      hasValue = true;
    }
    if (!hasValue) return {false, failf(corekit::Sprintf("flag needs an argument: -%s", flagName))};
    if (corekit::Error err = flag.Value->Set(value)) {
      return {false, failf(corekit::Sprintf("invalid value %q for flag -%s: %v", value, flagName, err))};
    }
  }
  actual[flagName] = flag;
  return {true, corekit::Error()};
}

corekit::Error FlagSet::Parse(const std::vector<std::string>& arguments) {
  parsed = true;
  args = arguments;
  for (;;) {
    auto [seen, err] = parseOne();
    if (seen) continue;
    if (!err) return corekit::Error();
    switch (errorHandling) {
      case ContinueOnError:
        return err;
      case ExitOnError:
        std::exit(err == ErrHelp() ? 0 : 2);
      case PanicOnError:
        throw corekit::Panic(std::any(err));
      default:
        break;  // skip the argument and go on
    }
  }
}

void TryFlagParse(const std::function<void(FlagSet&)>& define) {
  FlagSet set("flag-parse", SkipOnError);
  define(set);
  const auto& argv = corekit::ProcessArgs();
  std::vector<std::string> arguments;
  if (argv.size() > 1) arguments.assign(argv.begin() + 1, argv.end());
  set.Parse(arguments);
}

FlagSet& CommandLine() {
  static FlagSet& set = corekit::Immortal<FlagSet>([] {
    FlagSet s(ProgramPath(), ExitOnError);
    // commandLineUsage: the replaceable package printer.
    s.Usage = [] {
      std::function<void()> printer;
      {
        std::lock_guard lock(PackageUsage().mu);
        printer = PackageUsage().printer;
      }
      if (printer) {
        printer();
      } else {
        DefaultPackageUsage();
      }
    };
    return s;
  }());
  return set;
}

void SetUsage(std::function<void()> printer) {
  std::lock_guard lock(PackageUsage().mu);
  PackageUsage().printer = std::move(printer);
}

void PrintDefaults() { CommandLine().PrintDefaults(); }

}  // namespace utils
