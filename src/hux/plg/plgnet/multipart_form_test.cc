#include "hux/plg/plgnet/multipart_form.h"

#include <gtest/gtest.h>

namespace plgnet {
namespace {

TEST(MultipartForm, FieldsAndFilesInOrder) {
  const std::string body =
      "preamble\r\n"
      "--b1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv1\r\n"
      "--b1  \r\ncontent-disposition: Form-Data; filename=\"x\\\"y.txt\"; name=\"f\"\r\n"
      "Content-Type: text/plain\r\n\r\nline1\r\n--b1x\r\n\r\n"
      "--b1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n\r\n"
      "--b1\r\nContent-Disposition: form-data; name=\"f\"; filename=\"\"\r\n\r\n\r\n"
      "--b1\r\nContent-Disposition: form-data\r\n\r\nno name\r\n"
      "--b1--\r\nepilogue";
  auto [form, err] = ParseMultipartForm("Multipart/Form-Data; boundary=\"b1\"", body);
  ASSERT_FALSE(err) << err.Error();
  EXPECT_EQ(form.Value.size(), 1u);
  EXPECT_EQ(form.Value["a"], (std::vector<std::string>{"v1", ""}));
  ASSERT_EQ(form.File["f"].size(), 2u);
  EXPECT_EQ(form.File["f"][0].FileName, "x\"y.txt");
  EXPECT_EQ(form.File["f"][0].Content, "line1\r\n--b1x\r\n");
  EXPECT_EQ(form.File["f"][0].Header.Get("Content-Type"), "text/plain");
  EXPECT_EQ(form.File["f"][1].FileName, "");
  EXPECT_EQ(form.File["f"][1].Content, "");
}

TEST(MultipartForm, Errors) {
  struct Case {
    const char* contentType;
    const char* body;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ParseMultipartForm(c.contentType, c.body).second.Error(), c.err);
  }
}

}  // namespace
}  // namespace plgnet
