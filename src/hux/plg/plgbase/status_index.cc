/*
 * Builds the history index as a run of links. HistoryIndexPage extends the shared head, so a link
 * added to HistoryIndexHead shows up on both, ahead of "lst".
 */
#include "hux/plg/plgbase/status_index.h"

#include "hux/plg/plgbase/status_page.h"

namespace plgbase {

std::string HistoryIndexHead(bool withLevel) {
  std::string page;
  AppendIndexLink(page, "status?type=99", "status");
  AppendIndexLink(page, "status?type=98&n=100&searchval=", "msglist");
  if (withLevel) AppendIndexLink(page, "status?type=97&lvl=", "msgshowlvl");
  return page;
}

PrjHttpUtils::HtmlPage HistoryIndexPage(bool withLevel) {
  std::string page = HistoryIndexHead(withLevel);
  AppendIndexLink(page, "status?type=1&n=100&searchval=", "lst");
  return {std::move(page)};
}

}  // namespace plgbase
