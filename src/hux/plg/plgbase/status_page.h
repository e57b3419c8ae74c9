// The status-page convention: a plugin's DoStatusRequestRequest (see
// IStatusRequest) receives the request's parameters, turns them into a
// value tree with NewSVArgs and switches on the integer "type": 99 a value
// tree of counters and settings (last member "now"), 98 the message
// history itself, 97 sets the message show level from "lvl" and answers
// {"code":0,"lvl":<level>}, 1 the item list, none or an unknown "type" the
// index page of links. Thread-safe (no state).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "hux/MyProj/wrapper/super_value.h"

namespace plgbase {

// The first argument as a value tree the caller owns (release a pooled one
// with Clear): a value tree deep-copied; a corekit::StrMap (by value,
// pointer or shared_ptr) one text member per entry; text or Bytes of more
// than 2 bytes between "{" "}" or "[" "]" parsed as JSON (its error when
// that fails); other text of more than 2 bytes with "=" as URL-form text;
// anything else none.
std::pair<wrapper::SuperValue, corekit::Error> NewSVArgs(bool pooled, const corekit::Args& args);

// Appends one index line (PrjHttpUtils::IndexLine).
void AppendIndexLink(std::string& page, std::string_view link, std::string_view caption);

// (link, caption) pairs of an index page.
using IndexLinks = std::initializer_list<std::pair<std::string_view, std::string_view>>;
// One index line per pair, in order.
std::string IndexPage(IndexLinks links);

}  // namespace plgbase
