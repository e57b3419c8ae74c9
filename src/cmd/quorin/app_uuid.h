// The host identity: the named values "appuuidf" (installation identity,
// from a scrambled identity file or the command line), "apprunid" (this
// run) and "appuuid" (product identity). Prepared once on the start-up
// thread; the scrambler functions are thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hux/goutils/utils/flag_set.h"

namespace quorin {

struct AppUUID {
  std::string apptype;   // "apptype": put in front of a file identity
  std::string uuidfile;  // "uuidfile"
  std::string appuuidf;  // "appuuidf": a given installation identity
  std::string uuid;      // the installation identity, once computed

  // "apptype", "uuidfile" and "appuuidf", bound to the fields.
  void DeclareOptions(utils::FlagSet& fs);
  // Reads them from the command line.
  void FromCmdFlagArgs();
  // Computes and registers the three named values.
  void Prepare();
  // MD5 of the machine identifiers, "-", Unix milliseconds.
  std::string AppRunID() const;
  std::string AppProductID() const;
};

// The start-list entry "appuuid": options, Prepare, and the three values
// printed on standard error.
void PrepareAppUUID();

// Reads the identity behind the marker of the file ("app.uuid" when
// empty), or writes a new one of length (else 6) random hex digits.
std::string MakeAppUUIDByUUIDFile(std::string_view prefix, std::string_view middle, std::string file,
                                  int64_t length);

std::string EncryptBuf(std::string_view buf, std::string_view key);
std::string DecryptBuf(std::string_view buf, std::string_view key);
// EncryptBuf as uppercase hexadecimal; Decrypt takes that text back.
std::string Encrypt(std::string_view text, std::string_view key);
std::string Decrypt(std::string_view hex, std::string_view key);

// Machine identifiers; empty when unavailable.
std::string getPartitionUUID();
std::string getDockerContainerID();
std::string getFirstMac();
std::string getCPUText();

}  // namespace quorin
