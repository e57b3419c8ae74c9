// The command polling client "net.http.cmd.clt": fetches a JSON document
// of plugin definitions (the document itself when it is an array, else
// its "list", else its "cmd-list") and loads them into the registry, so a
// remote server can create, reconfigure or close plugins of this process.
// A document is loaded once per target URL, and again when it changes,
// after "force-reload" 1, or on the optional reload timer
// ("reload-interval-secs", which fetches whatever the success count).
//
// Thread rules of PlgHttpPollBase; the reload timer runs on the core keyed
// task groups. Create with make_shared.
#pragma once

#include <any>
#include <memory>
#include <utility>

#include "hux/goutils/utils/interval_timer.h"
#include "hux/plg/plgnet/poll_clt_base.h"

namespace plgnet {

class PlgCmdHttpClt : public PlgHttpPollBase {
 public:
  ~PlgCmdHttpClt() override;
  void Request() override;
  HttpResult OnHttpStatus(PlgHttpRec& rec) override;

 protected:
  // "force-reload" 1 also forgets the last document; "reload-interval-secs".
  void reloadMore(const wrapper::SuperValue& conf, bool forced) override;
  void onRelease() override;

 private:
  void stopTimer();

  std::mutex timerMu_;
  std::shared_ptr<utils::Timer> timer;  // guarded by timerMu_
  bool timerRunning = false;            // guarded by timerMu_
};

}  // namespace plgnet
