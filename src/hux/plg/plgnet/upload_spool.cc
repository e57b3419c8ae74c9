#include "hux/plg/plgnet/upload_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "corekit/files.h"
#include "hux/goutils/utils/random_text.h"

namespace plgnet {
namespace {

// Text fields together; a form of more is refused rather than held.
constexpr size_t kMaxValueBytes = 10 << 20;

}  // namespace

UploadSpool::UploadSpool(std::string dir, std::vector<std::string> fileFields)
    : dir_(dir.ends_with('/') ? std::move(dir) : dir + "/"), fileFields_(std::move(fileFields)) {}

UploadSpool::~UploadSpool() {
  if (fd_ >= 0) ::close(fd_);
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove(path_, ec);
  for (const auto& [field, f] : files_) std::filesystem::remove(f.Path, ec);
}

const UploadSpool::Spooled* UploadSpool::File(const std::string& field) const {
  auto it = files_.find(field);
  return it == files_.end() ? nullptr : &it->second;
}

corekit::Error UploadSpool::failStore(corekit::Error err) {
  store_err_ = err;
  return err;
}

corekit::Error UploadSpool::PartBegin(const PartHead& part) {
  target_ = Target::kNone;
  if (!part.HasFileName) {
    auto& values = Value[part.Name];
    values.emplace_back();
    value_ = &values.back();
    target_ = Target::kValue;
    return {};
  }
  if (files_.count(part.Name) ||
      std::find(fileFields_.begin(), fileFields_.end(), part.Name) == fileFields_.end()) {
    return {};
  }
  if (auto err = corekit::ForceCreateFilePath(dir_ + "x")) return failStore(err);
  path_ = dir_ + ".upload-" + utils::RandHexString(16);
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    auto err = corekit::OsError("open", path_, errno);
    path_.clear();
    return failStore(err);
  }
  pending_ = Spooled{part.FileName, path_};
  pendingField_ = part.Name;
  target_ = Target::kFile;
  return {};
}

corekit::Error UploadSpool::PartData(std::string_view data) {
  if (target_ == Target::kValue) {
    valueBytes_ += data.size();
    if (valueBytes_ > kMaxValueBytes) return corekit::NewError("multipart: message too large");
    value_->append(data);
    return {};
  }
  if (target_ != Target::kFile) return {};
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failStore(corekit::OsError("write", path_, n < 0 ? errno : ENOSPC));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

corekit::Error UploadSpool::PartEnd() {
  const Target t = target_;
  target_ = Target::kNone;
  if (t != Target::kFile) return {};
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return failStore(corekit::OsError("close", path_, errno));
  files_[pendingField_] = std::move(pending_);
  path_.clear();
  return {};
}

}  // namespace plgnet
