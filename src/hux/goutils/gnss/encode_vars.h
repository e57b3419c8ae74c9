// MSM encode options: the systems, signals and BeiDou satellites the MSM
// packers put out, loaded from URL-form option text ("C3", "C2", "G", "R",
// "E", "J", "SYS", "BD2", "BD3"). Built by one thread and afterwards only
// read; owners replace a record instead of reloading one in use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/args.h"
#include "hux/goutils/gnss/obs_vars.h"
#include "hux/goutils/utils/bytes_builder.h"

namespace gnss {

using SigList = std::vector<uint8_t>;

// The signal ids a band name stands for ("B1C", "L5", "E5a" ...), matched
// exactly; empty for a name the system does not have.
SigList FreqBand2Sigs(uint8_t sys, std::string_view band);

class EncodeVars {
 public:
  std::string NaviSysFilter;  // system letters to encode; empty: all
  uint8_t BDS_B1c_Id = 0;
  uint8_t BDS_B2a_Id = 0;
  bool BD3_enable = true;  // BeiDou PRN 17 and above
  SigList BDS_SigWl;       // BeiDou white list: BD2 list plus the BD3 ids it lacks
  SigList BDS_SigFixed;    // BeiDou signals always in the mask
  SigList BD3_SigWl;
  bool BD2_enable = true;  // BeiDou PRN 1 to 16
  SigList BD2_SigWl;
  SigList GPS_SigWl;
  SigList GLO_SigWl;
  SigList GLO_SigFixed;
  SigList GAL_SigWl;
  SigList QZS_SigWl;
  SigList BDS_DelPrns;
  uint8_t ClkSteering = 0;
  uint8_t ExternalClk = 0;
  uint8_t SmoothingType = 0;
  uint8_t SmoothingInterval = 0;
  std::string TagStr;  // the option text the record was loaded from (set by its owner)
  std::shared_ptr<RtcmObsVars> TransVars;  // phase continuity of the stream; none until CreateTransVars
  utils::BytesBuilder Builder;  // reusable output builder
  uint8_t BuilderResetFlag = 0;  // ResetBuilder: 1 empty, 2 keep, else free the storage
  std::function<void(std::string_view format, const corekit::Args& args)> OutputMessageFunc;

  // Sets the filter, both switches and the lists from the option text;
  // other fields stay.
  void LoadFromUrlEncode(std::string_view text);
  // Replaces BDS_DelPrns with the values 2 to 66 of a "," list.
  void SetBdsDelPrnlst(std::string_view text);
  // Switches on, lists emptied, BDS_B1c_Id and BDS_B2a_Id 0.
  void Reset();
  // A record with the options of this one (filter, switches, lists,
  // BuilderResetFlag); the rest empty.
  std::unique_ptr<EncodeVars> Clone() const;
  void CopyFrom(const EncodeVars& o);
  void CreateTransVars() { TransVars = std::make_shared<RtcmObsVars>(); }
  void ResetBuilder();
  std::string Status() const;
  std::string String() const;
};

}  // namespace gnss
