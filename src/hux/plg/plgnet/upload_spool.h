// UploadSpool: the parts of an upload form as they arrive. Text fields are
// kept (within a bound); the first file part of each field named at
// construction goes to a temporary file in a given directory; other file
// parts are dropped. Temporary files still in place when the spool goes
// are removed, so an upload that fails or breaks off leaves none. One
// spool per request, on its thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/error.h"
#include "hux/plg/plgnet/multipart_form.h"

namespace plgnet {

class UploadSpool : public MultipartSink {
 public:
  struct Spooled {
    std::string FileName;  // as sent
    std::string Path;      // the temporary file
  };

  UploadSpool(std::string dir, std::vector<std::string> fileFields);
  ~UploadSpool() override;
  UploadSpool(const UploadSpool&) = delete;
  UploadSpool& operator=(const UploadSpool&) = delete;

  corekit::Error PartBegin(const PartHead& part) override;
  corekit::Error PartData(std::string_view data) override;
  corekit::Error PartEnd() override;

  // Set once a temporary file could not be made or written: a failure of
  // storage, not of the form.
  const corekit::Error& StoreError() const { return store_err_; }
  // The spooled part of field, or null.
  const Spooled* File(const std::string& field) const;

  // Text fields by name, values in the order sent.
  std::map<std::string, std::vector<std::string>> Value;

 private:
  corekit::Error failStore(corekit::Error err);

  const std::string dir_;
  const std::vector<std::string> fileFields_;
  std::map<std::string, Spooled> files_;
  size_t valueBytes_ = 0;
  // The part being read: a text field, a spooled file or dropped.
  enum class Target { kNone, kValue, kFile } target_ = Target::kNone;
  std::string* value_ = nullptr;
  int fd_ = -1;
  std::string path_;  // of fd_
  Spooled pending_;   // the file part being written
  std::string pendingField_;
  corekit::Error store_err_;
};

}  // namespace plgnet
