// The settings the caster front ends share (front_settings.h reads them),
// for the declarations of their types.
#pragma once

#include <string>
#include <vector>

#include "hux/plg/plgbase/settings_decl.h"

namespace frontbase {

// The plugins a front end works with: height, frame, accounts, regions,
// the account notices and the trace publisher.
std::vector<plgbase::Setting> FrontLinkSettings();
// What it does with each rover: traces, its status row, the frames and
// encodings it publishes, its decoders and cells, when its upstream moves.
std::vector<plgbase::Setting> FrontRoverSettings();
// The members of the upstream groups of the list key, but each group's
// "id" and what a front end adds to it; a member's "connstr" is the
// connection text of its upstream node unless given another form.
std::vector<plgbase::Setting> UpstreamGroupSettings(const std::string& key,
                                                    plgbase::SettingForm connstr = plgbase::SettingForm::kConnText);
// The mount-point handler's text.
std::vector<plgbase::Setting> MpHandlerSettings();

}  // namespace frontbase
