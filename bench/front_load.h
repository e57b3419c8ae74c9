// What the load tools of the NTRIP casters and front ends share beside
// load_procs.h: the relay caster process and a rover's GGA sentence.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "corekit/strmap.h"
#include "hux/goutils/gis/nmea.h"
#include "load_procs.h"
#include "platform/netio/conn_cap.h"
#include "vek-plugs/sp/ntripcaster/relay_runner.h"

namespace load {

// "caster --port=": the relay caster ("caster", the relay runner) on
// 127.0.0.1 (any free port unless given) until the step ends.
[[noreturn]] inline void runRelayCaster(int argc, char** argv) {
  // The process's one listener: it may take every descriptor but the
  // reserve, not the share a listener of many gets.
  netio::SetDefaultConnCap(netio::RaiseFileLimit() - netio::ReservedFiles());
  corekit::StrMap conf;
  conf["addr"] = "127.0.0.1:" + arg(argc, argv, "port", "0");
  std::stop_source stop;
  ntripcaster::NtripCasterRunner runner(conf, stop.get_token());
  std::thread t([&] { runner.Run(); });
  while (runner.ListenAddr().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  readyUntilEof(runner.ListenAddr());
}

// A GGA line at the position, 20 m high.
inline std::string ggaLine(double lat, double lng) {
  gis::NMEA rec;
  rec.InitNMEA0183();
  rec.SetLat(lat);
  rec.SetLng(lng);
  rec.SetHeight(20);
  return rec.Encode() + "\r\n";
}

}  // namespace load
