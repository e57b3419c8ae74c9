#include "cmd/quorin/app_uuid.h"

#include <cpuid.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "corekit/digest.h"
#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/hex.h"
#include "corekit/random.h"
#include "corekit/sys_logger.h"
#include "hux/goutils/utils/flag_set.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/plg/plgbase/flag_parse.h"
#include "hux/plg/plgnet/plug_pages.h"

namespace quorin {

namespace {

// Fixed for good: changing the file key makes existing identity files
// unreadable.
constexpr std::string_view kFileKey = "qU7r";
constexpr std::string_view kProductKey = "Qn4r1Hx";
constexpr std::string_view kMarker = "QRN";

int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::mt19937& rng() {
  static std::mt19937 gen(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return gen;
}

std::string upperMD5(std::string_view text) {
  std::string d = corekit::MD5Buf(text);
  for (char& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return d;
}

std::string trimBlank(std::string s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::string namedText(const std::string& name) {
  auto [ok, v] = utils::InvokeFactoryVarFunc(name);
  if (!ok) return "<nil>";
  return corekit::FormatValue(v);
}

}  // namespace

std::string EncryptBuf(std::string_view buf, std::string_view key) {
  std::string out;
  if (key.empty()) return out;
  out.reserve(buf.size() + 1);
  uint32_t c = std::uniform_int_distribution<uint32_t>(0, 254)(rng());
  out.push_back(static_cast<char>(c));
  for (size_t i = 0; i < buf.size(); i++) {
    const uint32_t d = static_cast<uint8_t>(buf[i]);
    c = ((c + d) % 255) ^ static_cast<uint8_t>(key[i % key.size()]);
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string DecryptBuf(std::string_view buf, std::string_view key) {
  std::string out;
  if (buf.empty() || key.empty()) return out;
  int p = static_cast<uint8_t>(buf[0]);
  for (size_t i = 1; i < buf.size(); i++) {
    const int b = static_cast<uint8_t>(buf[i]);
    const int x = b ^ static_cast<uint8_t>(key[(i - 1) % key.size()]);
    // Sums are kept modulo 255, where a cipher byte of 255 counts as 0 and
    // a plain 255 as 0 too (plain texts hold no zero bytes).
    int v = (x - p % 255 + 255) % 255;
    if (v == 0) v = 255;
    out.push_back(static_cast<char>(static_cast<uint8_t>(v)));
    p = b;
  }
  return out;
}

std::string Encrypt(std::string_view text, std::string_view key) {
  std::string buf = EncryptBuf(text, key);
  return corekit::BufToHexStr(buf, static_cast<int64_t>(buf.size()), "");
}

std::string Decrypt(std::string_view hex, std::string_view key) { return DecryptBuf(corekit::HexStrToBuf(hex), key); }

std::string MakeAppUUIDByUUIDFile(std::string_view prefix, std::string_view middle, std::string file,
                                  int64_t length) {
  if (file.empty()) file = "app.uuid";
  std::ifstream in(file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!content.empty()) {
    std::string plain = Decrypt(content, kFileKey);
    if (plain.size() > kMarker.size() && plain.compare(0, kMarker.size(), kMarker) == 0) {
      std::string rest = plain.substr(kMarker.size());
      if (length <= 0 || static_cast<int64_t>(rest.size()) == length) {
        return std::string(prefix) + std::string(middle) + rest;
      }
    }
  }
  std::string id = corekit::RandHexString(length > 0 ? length : 6);
  std::ofstream outf(file, std::ios::binary | std::ios::trunc);
  outf << Encrypt(std::string(kMarker) + id, kFileKey);
  outf.close();
  if (!outf) std::fprintf(stderr, "uuid write %s err\n", file.c_str());
  return std::string(prefix) + std::string(middle) + id;
}

std::string getPartitionUUID() {
  FILE* p = popen("lsblk -o UUID 2>/dev/null", "r");
  if (p == nullptr) return {};
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return {};
  out = trimBlank(out);
  if (out.rfind("UUID", 0) == 0) out.erase(0, 4);
  std::string clean;
  for (char c : out) {
    if (c != '\r') clean.push_back(c);
  }
  std::istringstream lines(clean);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) return line;
  }
  return {};
}

std::string getDockerContainerID() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("docker") == std::string::npos) continue;
    size_t slash = line.rfind('/');
    return slash == std::string::npos ? line : line.substr(slash + 1);
  }
  return {};
}

std::string getFirstMac() { return plgnet::MachineMac(); }

std::string getCPUText() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char vendor[13] = {};
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
  }
  std::string brand;
  for (unsigned leaf = 0x80000002; leaf <= 0x80000004; leaf++) {
    unsigned r[4] = {};
    if (!__get_cpuid(leaf, &r[0], &r[1], &r[2], &r[3])) break;
    brand.append(reinterpret_cast<const char*>(r), sizeof r);
  }
  brand = trimBlank(brand.substr(0, brand.find('\0')));
  uint64_t x86 = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) x86 = (static_cast<uint64_t>(c) << 32) | d;
  return corekit::Sprintf("%s-%s-%d-%d", brand, std::string(vendor), x86, uint64_t{0});
}

void AppUUID::DeclareOptions(utils::FlagSet& fs) {
  fs.StringVar(&apptype, "apptype", "", "application type");
  fs.StringVar(&uuidfile, "uuidfile", "", "host identity file");
  fs.StringVar(&appuuidf, "appuuidf", "", "installation identity");
}

void AppUUID::FromCmdFlagArgs() {
  plgbase::TryFlagParse([this](utils::FlagSet& fs) { DeclareOptions(fs); });
}

std::string AppUUID::AppRunID() const {
  std::string ids = getPartitionUUID() + getDockerContainerID() + getFirstMac() + getCPUText();
  return corekit::Sprintf("%s-%d", upperMD5(ids), nowMillis());
}

std::string AppUUID::AppProductID() const {
  const std::string cpu = getCPUText();
  auto digestOf = [&](const std::string& ident) {
    return upperMD5(Encrypt(std::string(kMarker) + ident + cpu + uuid, kProductKey));
  };
  if (std::string p = getPartitionUUID(); !p.empty()) return "P" + digestOf(p);
  if (std::string d = getDockerContainerID(); !d.empty()) return "D" + digestOf(d);
  if (std::string m = getFirstMac(); !m.empty()) return "N" + digestOf(m);
  return "TEMP" + upperMD5(Encrypt(cpu + uuid + std::to_string(nowMillis()), kProductKey));
}

void AppUUID::Prepare() {
  if (!uuidfile.empty()) {
    uuid = MakeAppUUIDByUUIDFile(apptype, "", uuidfile, 0);
    factory::RegisterVar("appuuidf", uuid);
  } else if (!appuuidf.empty()) {
    uuid = appuuidf;
    factory::RegisterVar("appuuidf", uuid);
  }
  factory::RegisterVar("apprunid", AppRunID());
  factory::RegisterVar("appuuid", AppProductID());
}

void PrepareAppUUID() {
  AppUUID u;
  u.FromCmdFlagArgs();
  u.Prepare();
  for (const char* name : {"appuuidf", "apprunid", "appuuid"}) {
    corekit::LogPrintf("%s:%v\n", std::string(name), namedText(name));
  }
}

}  // namespace quorin
