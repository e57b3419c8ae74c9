#include "hux/plg/plgnet/multipart_form.h"

#include <gtest/gtest.h>

#include <vector>

namespace plgnet {
namespace {

// Each part as "name|filename or -|content", the content gathered.
class Collect : public MultipartSink {
 public:
  corekit::Error PartBegin(const PartHead& part) override {
    parts.push_back(part.Name + "|" + (part.HasFileName ? part.FileName : "-") + "|");
    types.push_back(part.Header.Get("Content-Type"));
    return {};
  }
  corekit::Error PartData(std::string_view data) override {
    parts.back() += data;
    return {};
  }
  corekit::Error PartEnd() override {
    ends++;
    return {};
  }
  std::vector<std::string> parts;
  std::vector<std::string> types;
  int ends = 0;
};

// Feeds body in pieces cut at the given offsets.
corekit::Error Read(std::string_view contentType, std::string_view body, const std::vector<size_t>& cuts,
                    Collect& sink) {
  MultipartReader r(sink);
  if (auto err = r.Start(contentType)) return err;
  size_t from = 0;
  for (size_t cut : cuts) {
    if (auto err = r.Feed(body.substr(from, cut - from))) return err;
    from = cut;
  }
  if (auto err = r.Feed(body.substr(from))) return err;
  return r.Finish();
}

const std::string kBody =
    "preamble\r\n"
    "--b1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv1\r\n"
    "--b1  \r\ncontent-disposition: Form-Data; filename=\"x\\\"y.txt\"; name=\"f\"\r\n"
    "Content-Type: text/plain\r\n\r\nline1\r\n--b1x\r\n\r\n--b1-\r\n"
    "--b1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n\r\n"
    "--b1\r\nContent-Disposition: form-data; name=\"f\"; filename=\"\"\r\n\r\n\r\n"
    "--b1\r\nContent-Disposition: form-data\r\n\r\nno name\r\n"
    "--b1--\r\nepilogue";
const std::vector<std::string> kParts = {"a|-|v1", "f|x\"y.txt|line1\r\n--b1x\r\n\r\n--b1-", "a|-|", "f||"};

TEST(MultipartReader, PartsArriveInOrderHoweverTheBodyIsCut) {
  {
    Collect whole;
    ASSERT_FALSE(Read("Multipart/Form-Data; boundary=\"b1\"", kBody, {}, whole));
    EXPECT_EQ(whole.parts, kParts);
    EXPECT_EQ(whole.types[1], "text/plain");
    EXPECT_EQ(whole.ends, 4);
  }
  std::vector<size_t> bytes;
  for (size_t i = 1; i < kBody.size(); i++) bytes.push_back(i);
  Collect byByte;
  ASSERT_FALSE(Read("multipart/form-data; boundary=b1", kBody, bytes, byByte));
  EXPECT_EQ(byByte.parts, kParts);
  for (size_t cut = 1; cut < kBody.size(); cut++) {
    SCOPED_TRACE(cut);
    Collect split;
    ASSERT_FALSE(Read("multipart/form-data; boundary=b1", kBody, {cut}, split));
    EXPECT_EQ(split.parts, kParts);
  }
}

TEST(MultipartReader, Errors) {
  struct Case {
    const char* contentType;
    std::string body;
    const char* err;
  } cases[] = {
      {"application/json", "{}", "request Content-Type isn't multipart/form-data"},
      {"multipart/form-data", "", "no multipart boundary param in Content-Type"},
      {"multipart/form-data; boundary=b", "nothing here", "multipart: no opening boundary"},
      {"multipart/form-data; boundary=b", "--b junk\r\n", "multipart: malformed boundary line"},
      {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data",
       "multipart: unexpected end of part header"},
      {"multipart/form-data; boundary=b", "--b\r\nno colon\r\n\r\nx\r\n--b--", "multipart: malformed part header"},
      {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: form-data; name=a\r\n\r\nx",
       "multipart: unexpected end of body"},
      {"multipart/form-data; boundary=b", "--b\r\nX: " + std::string(70000, 'h'), "multipart: part header too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    Collect sink;
    EXPECT_EQ(Read(c.contentType, c.body, {}, sink).Error(), c.err);
  }
}

}  // namespace
}  // namespace plgnet
