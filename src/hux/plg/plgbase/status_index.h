// The index page of the plugins that offer the status object, the message
// history and an item list, and the first lines every such index shares.
// Thread-safe (no state).
#pragma once

#include <string>

#include "hux/MyProj/PrjHttpUtils/html_pages.h"

namespace plgbase {

// Links to "status", "msglist" and, with withLevel, "msgshowlvl".
std::string HistoryIndexHead(bool withLevel);
// Links to "status", "msglist", with withLevel "msgshowlvl", and "lst".
PrjHttpUtils::HtmlPage HistoryIndexPage(bool withLevel);

}  // namespace plgbase
