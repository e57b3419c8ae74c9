// The settings each plugin type declares where it is registered: every key
// its "conf" may hold, members of nested objects by their shape
// ("bypass[].list[].connstr": the member "connstr" of each element of the
// list "list" of each element of the list "bypass"; "[]" also takes each
// member of an object of name to element), with kind, default and unit.
// A load names every key of a definition's "conf" its type does not
// declare (conf_keys.h); the settings reference is checked against the
// same declarations. A type that declares nothing reads nothing: every
// key given to it is unknown. Thread-safe.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// How the members of a setting are given.
enum class SettingForm {
  kPlain,    // an object (or a list of objects) of the declared members
  kUrlForm,  // also a text of "key=value&..." pairs of the declared members
  kFree,     // members of any name: not checked
  // A stream node's connection text: a "key=value&..." text, or an object
  // of its keys (and "url", a text of more); its keys are those the node
  // type its "conntype" names declares, and ConnTextKeys().
  kConnText,
};

struct Setting {
  std::string key;   // the shape
  std::string kind;  // text, integer, number, bool, duration, time or value
  std::string def;   // the default as text; empty: none, or the empty text
  std::string unit;  // "s", "ms", "KiB"...; empty: none
  SettingForm form = SettingForm::kPlain;
};

// The settings of a reference to another plugin under key (its "input"
// or "output"): the plugin's id as a text, or an object of "id" and the
// settings of the channel to it.
std::vector<Setting> PlugRefSettings(const std::string& key);
// The parts one after another.
std::vector<Setting> Joined(std::initializer_list<std::vector<Setting>> parts);

// The keys every connection text may hold, whatever its node type and
// role: the handle binding a node reads them (a subscriber's text may
// carry its publisher's).
bool ConnTextKey(const std::string& key);
// A stream node type ("sp.tcpclt") declares the keys of its texts. A key
// "<part>.conntype" among them makes the keys "<part>.<key>" the text of
// a node of that type in turn (the request transport "req.connstr").
void DeclareNodeKeys(const std::string& type, const std::vector<std::string>& keys);

// Replaces what the type declared before.
void DeclareSettings(const std::string& type, std::vector<Setting> settings);
std::vector<Setting> DeclaredSettings(const std::string& type);
// The types that declared settings.
std::vector<std::string> DeclaredTypes();

// The keys of conf the type does not declare, each with its place
// ("adr", "bypass[east].list[east1].conntsr", "cellConfig.kmss"), in
// member order; elements of a list are named by their "id", else their
// index, members of an object of name to element by their name. The key
// of a connection text its node type does not declare is named
// "subconf.<key>"; nodeKeys, when given, gets it as "sp.<node type>.<key>"
// too, the way the handle binding the node names it (for a key of a part,
// with the part's node type: "sp.redis.adr").
std::vector<std::string> UndeclaredKeys(const std::string& type, const wrapper::SuperValue& conf,
                                        std::vector<std::string>* nodeKeys = nullptr);

}  // namespace plgbase
