#include "hux/plg/plgnet/file_upload_plg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/tasks/test_waits.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/logger_testing.h"
#include "hux/plg/plgnet/http_plugs_testing.h"

namespace plgnet {
namespace {

namespace fs = std::filesystem;
using testing::FormPart;

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir / "up/";
    plug = testing::MakePlug<NetHttpUploadPlg>("net.http.fileupload", "upl",
                                               R"({"pattern":"/upl/put","root":")" + root + "\"}");
  }
  void TearDown() override { testing::Release(*plug); }

  wrapper::SuperValue Upload(const std::string& query, const std::vector<FormPart>& parts, int wantStatus = 200) {
    auto resp = testing::PostForm(srv, "/upl/put" + query, parts);
    EXPECT_EQ(resp.status, wantStatus) << resp.body;
    auto [v, err] = wrapper::NewSVFromBuf(resp.body);
    return err ? wrapper::SuperValue() : v;
  }
  static FormPart File(const std::string& name, const std::string& content, const std::string& field = "upfile") {
    return {field, content, true, name};
  }
  static std::string Read(const std::string& path) { return corekit::ReadFile(path).first; }

  utils::testing::ScopedCaptureLogger log;
  testing::SharedRouterServer srv;
  corekit::TempDir dir;
  std::string root;
  std::shared_ptr<NetHttpUploadPlg> plug;
};

TEST_F(UploadTest, StoredNameRules) {
  struct Case {
    const char* name;
    std::string query;
    std::vector<FormPart> parts;
    std::string stored;  // below the root; empty: a random name
    std::string content;
  } cases[] = {
      {"upfile wins over file",
       "",
       {File("f.txt", "F", "file"), File("u.txt", "U"), File("u2.txt", "U2")},
       "u.txt",
       "U"},
      {"file when no upfile", "", {File("f.txt", "F", "file")}, "f.txt", "F"},
      {"query over form field", "?filename=q.txt", {{"filename", "f.txt"}, File("a.txt", "Q")}, "q.txt", "Q"},
      {"form field with a directory", "", {{"filename", "sub/d/f.txt"}, File("a.txt", "S")}, "sub/d/f.txt", "S"},
      {"part name reduced to its last element", "", {File("x/y/b.txt", "B")}, "b.txt", "B"},
      {"empty form field gives a random name", "", {{"filename", ""}, File("a.txt", "R")}, "", "R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = Upload(c.query, c.parts);
    ASSERT_TRUE(v);
    std::string name = v.StringByName("filename", "");
    if (c.stored.empty()) {
      EXPECT_TRUE(std::regex_match(name, std::regex("[0-9A-F]{24}\\.tmp"))) << name;
    } else {
      EXPECT_EQ(name, c.stored);
    }
    EXPECT_EQ(v.AsJSONBytesEx(false, false),
              corekit::Sprintf(R"({"filename":"%s","filesize":%d,"fullname":"%s","existsflag":0,"code":0})", name,
                               c.content.size(), name));
    EXPECT_EQ(Read(root + name), c.content);
  }
}

// The root is a directory, with or without its "/": files go below it
// and the reply names them relative to it.
TEST_F(UploadTest, FilesGoBelowTheRootWithOrWithoutSlash) {
  ASSERT_FALSE(testing::Reconf(*plug, R"({"root":")" + dir / "files" + "\"}"));
  auto v = Upload("", {File("a.txt", "A")});
  EXPECT_EQ(v.StringByName("fullname", ""), "a.txt");
  EXPECT_EQ(Read(dir / "files/a.txt"), "A");
  EXPECT_FALSE(fs::exists(dir / "filesa.txt"));
  EXPECT_EQ(Upload("?filename=d/b.txt", {File("b.txt", "B")}).StringByName("fullname", ""), "d/b.txt");
  EXPECT_EQ(Read(dir / "files/d/b.txt"), "B");
}

// No root, no stored file: nothing lands in the working directory.
TEST_F(UploadTest, WithoutARootNothingIsStored) {
  auto bare = testing::MakePlug<NetHttpUploadPlg>("net.http.fileupload", "upl3", R"({"pattern":"/upl/bare"})");
  auto resp = testing::PostForm(srv, "/upl/bare?filename=bare-upload.txt", {File("a.txt", "A")});
  EXPECT_EQ(resp.status, 503);
  EXPECT_EQ(resp.body, "存储文件异常:文件名[bare-upload.txt]超出了允许的目录\n");
  EXPECT_FALSE(fs::exists("bare-upload.txt"));
  testing::Release(*bare);
}

TEST_F(UploadTest, ExistingFilePolicies) {
  for (const char* want : {"a.txt", "a.1.txt", "a.2.txt"}) {
    auto v = Upload("?existsflag=0", {File("a.txt", want)});
    EXPECT_EQ(v.StringByName("filename", ""), want);
    EXPECT_EQ(v.AsInt64("existsflag", -1), 0);
    EXPECT_EQ(Read(root + want), want);
  }
  // Text that does not read as a number is policy 0.
  EXPECT_EQ(Upload("?existsflag=abc", {File("a.txt", "x")}).StringByName("filename", ""), "a.3.txt");

  // The default policy 1 overwrites.
  auto over = Upload("", {File("a.txt", "new")});
  EXPECT_EQ(over.StringByName("filename", ""), "a.txt");
  EXPECT_EQ(over.AsInt64("existsflag", -1), 1);
  EXPECT_EQ(Read(root + "a.txt"), "new");

  // 2 moves the existing file aside under a time-stamped name.
  const std::string day = corekit::NowIDString().substr(0, 6);
  auto moved = Upload("?existsflag=2", {File("a.txt", "newest")});
  EXPECT_EQ(moved.AsInt64("existsflag", -1), 2);
  EXPECT_EQ(Read(root + "a.txt"), "newest");
  std::vector<std::string> aside;
  for (const auto& e : fs::directory_iterator(root)) {
    std::string n = e.path().filename().string();
    if (std::regex_match(n, std::regex("a_\\d{12}_[0-9A-Z]{4}\\.txt"))) aside.push_back(n);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].substr(2, 6), day);
  EXPECT_EQ(Read(root + aside[0]), "new");
  auto page = testing::StatusPage(*plug, "type=98").Body;
  EXPECT_NE(page.find("重命名文件, 新文件：" + root + aside[0]), std::string::npos) << page;

  // A policy asked for a file that does not exist is reported as 0.
  EXPECT_EQ(Upload("?existsflag=2", {File("b.txt", "b")}).AsInt64("existsflag", -1), 0);

  // The configured default applies when the query gives none.
  ASSERT_FALSE(testing::Reconf(*plug, R"({"existsflag-def":0})"));
  EXPECT_EQ(Upload("", {File("b.txt", "b")}).StringByName("filename", ""), "b.1.txt");
}

TEST_F(UploadTest, NamesLeavingTheRootAreRefused) {
  const std::string outside = dir / "outside";
  fs::create_directories(outside);
  fs::create_directories(root);
  fs::create_directory_symlink(outside, root + "link");
  struct Case {
    const char* query;
    const char* name;
  } cases[] = {
      {"?filename=../x.txt", "../x.txt"},
      {"?filename=a/../../x.txt", "a/../../x.txt"},
      {"?filename=/abs/x.txt", "/abs/x.txt"},
      {"?filename=link/x.txt", "link/x.txt"},
      {"?filename=link/new/x.txt", "link/new/x.txt"},
      {"?filename=sub/", "sub/"},
      {"?filename=.", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto resp = testing::PostForm(srv, std::string("/upl/put") + c.query, {File("a.txt", "A")});
    EXPECT_EQ(resp.status, 503);
    EXPECT_EQ(resp.body, corekit::Sprintf("存储文件异常:文件名[%s]超出了允许的目录\n", c.name));
  }
  // A NUL byte would cut the name short.
  auto nul = testing::PostForm(srv, "/upl/put?filename=a%00b.txt", {File("a.txt", "A")});
  EXPECT_EQ(nul.status, 503);
  EXPECT_EQ(nul.body.rfind("存储文件异常:文件名[", 0), 0u) << nul.body;

  // A refused copy is skipped; the upload itself is stored.
  auto v = Upload("", {{"copyfile", "../c.txt"}, File("ok.txt", "ok")});
  EXPECT_EQ(v.StringByName("filename", ""), "ok.txt");
  Upload("", {{"copyfile", "link/c.txt"}, File("ok.txt", "ok")});
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(dir / "c.txt"));
  EXPECT_FALSE(fs::exists(dir / "x.txt"));
}

TEST_F(UploadTest, CopyGoesBelowTheRootWithPlaceholdersReplaced) {
  const std::string copy = root + "bak/" + corekit::NowString().substr(0, 4) + "/c.txt";
  fs::create_directories(fs::path(copy).parent_path());
  corekit::RewriteFile(copy, "old copy");
  Upload("", {{"copyfile", "bak/$yyyy$/c.txt"}, File("a.txt", "A")});
  EXPECT_EQ(Read(copy), "A");
  EXPECT_EQ(Read(root + "a.txt"), "A");
}

TEST_F(UploadTest, FailureRepliesAsTextOrJSON) {
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    std::string text;
  } cases[] = {
      {"not multipart", "text/plain", "abc",
       "解析MultiPartForm出现异常:request Content-Type isn't multipart/form-data"},
      {"broken framing", "multipart/form-data; boundary=zz",
       "--zz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx",
       "解析MultiPartForm出现异常:multipart: unexpected end of body"},
      {"no file part", "multipart/form-data; boundary=" + std::string(testing::kBoundary),
       testing::MultipartBody({{"upfile", "not a file"}}), "没有指定上传文件(upfile)参数"},
  };
  for (int json = 0; json <= 1; json++) {
    ASSERT_FALSE(testing::Reconf(*plug, corekit::Sprintf(R"({"json-respflag":%d})", json)));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (json ? " json" : " text"));
      auto resp = srv.Do("POST", "/upl/put", c.contentType, c.body);
      if (json) {
        EXPECT_EQ(resp.status, 200);
        EXPECT_EQ(resp.body, R"({"code":-1,"msg":")" + c.text + "\"}");
      } else {
        EXPECT_EQ(resp.status, 503);
        EXPECT_EQ(resp.body, c.text + "\n");
        EXPECT_EQ(resp.header.Get("Content-Type"), "text/plain; charset=utf-8");
      }
    }
  }
}

TEST_F(UploadTest, UploadsOverTheLimitAre413AndLeaveNoFile) {
  ASSERT_FALSE(testing::Reconf(*plug, R"({"max-upload-bytes":1000})"));
  auto declared = testing::PostForm(srv, "/upl/put", {File("big.txt", std::string(2000, 'b'))});
  EXPECT_EQ(declared.status, 413);
  EXPECT_EQ(declared.body, "上传内容超过限制:1000字节\n");
  // Without a declared length the count of arrived bytes decides.
  std::string body = testing::MultipartBody({File("big.txt", std::string(3000, 'c'))});
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  auto chunked = srv.Raw("POST /upl/put HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\nContent-Type: "
                         "multipart/form-data; boundary=" +
                         std::string(testing::kBoundary) + "\r\n\r\n" + size + body + "\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.status, 413);
  EXPECT_TRUE(!fs::exists(root) || fs::is_empty(root));

  EXPECT_EQ(Upload("", {File("small.txt", "s")}).AsInt64("code", -1), 0);
  ASSERT_FALSE(testing::Reconf(*plug, "{}"));  // back to no limit
  EXPECT_EQ(Upload("", {File("big.txt", std::string(2000, 'b'))}).AsInt64("filesize", -1), 2000);
}

TEST_F(UploadTest, DiskErrorsAreRepliedAndLogged) {
  corekit::RewriteFile(dir / "plainfile", "x");
  ASSERT_FALSE(testing::Reconf(*plug, R"({"root":")" + dir / "plainfile/up/" + "\"}"));
  auto resp = testing::PostForm(srv, "/upl/put", {File("a.txt", "A")});
  EXPECT_EQ(resp.status, 503);
  EXPECT_EQ(resp.body.rfind("存储文件异常:", 0), 0u) << resp.body;
  EXPECT_NE(testing::StatusPage(*plug, "type=98").Body.find("存储文件异常:"), std::string::npos);
}

TEST_F(UploadTest, APeerLeavingMidBodyLeavesNoFile) {
  Upload("", {File("keep.txt", "k")});
  {
    httpserver::testing::RawConn c(srv.Addr());
    std::string body = testing::MultipartBody({File("cut.txt", std::string(200000, 'x'))});
    ASSERT_TRUE(c.Send("POST /upl/put HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
                       std::string(testing::kBoundary) + "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body.substr(0, 100000)));
  }
  ASSERT_TRUE(tasks::Eventually(
      [&] { return testing::StatusPage(*plug, "type=98").Body.find("上传中断") != std::string::npos; }));
  // The interruption is logged as it is found; the partial file goes as
  // the request ends.
  std::vector<std::string> names;
  EXPECT_TRUE(tasks::Eventually([&] {
    names.clear();
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    return names == std::vector<std::string>{"keep.txt"};
  })) << ::testing::PrintToString(names);
}

TEST_F(UploadTest, ViewRouteServesTheRootAndReleaseRemovesBothRoutes) {
  ASSERT_FALSE(
      testing::Reconf(*plug, R"({"view-pattern":"/upl/view/","view-listtype":"JSON","http-allow-cross-access":"是"})"));
  Upload("", {File("a.txt", "hello")});
  auto file = srv.Get("/upl/view/a.txt");
  EXPECT_EQ(file.body, "hello");
  EXPECT_EQ(file.header.Get("Access-Control-Allow-Origin"), "*");
  auto list = srv.Get("/upl/view/");
  EXPECT_EQ(list.header.Get("Content-Type").rfind("application/json", 0), 0u) << list.header.Get("Content-Type");
  EXPECT_NE(list.body.find("a.txt"), std::string::npos) << list.body;

  // The switch applies to the view route as it stands.
  ASSERT_FALSE(testing::Reconf(*plug, R"({"http-allow-cross-access":"no"})"));
  EXPECT_EQ(srv.Get("/upl/view/a.txt").header.Get("Access-Control-Allow-Origin"), "");

  // Listings off; an empty "pattern" keeps the upload route.
  ASSERT_FALSE(testing::Reconf(*plug, R"({"pattern":"","view-listfiles":"false"})"));
  EXPECT_EQ(srv.Get("/upl/view/").status, 404);
  EXPECT_EQ(srv.Get("/upl/view/a.txt").body, "hello");
  EXPECT_EQ(Upload("", {File("b.txt", "b")}).AsInt64("code", -1), 0);

  testing::Release(*plug);
  EXPECT_EQ(srv.Get("/upl/view/a.txt").status, 404);
  EXPECT_EQ(testing::PostForm(srv, "/upl/put", {File("c.txt", "c")}).status, 404);
  EXPECT_TRUE(plug->IsRelease());
}

TEST_F(UploadTest, ReleaseLeavesARouteHeldByAnotherPlugin) {
  auto other = testing::MakePlug<NetHttpUploadPlg>("http.cmd.upload", "upl2",
                                                   R"({"pattern":"/upl/put","root":")" + dir / "other/" + "\"}");
  testing::Release(*other);
  EXPECT_EQ(Upload("", {File("a.txt", "A")}).StringByName("fullname", ""), "a.txt");
}

TEST_F(UploadTest, SimultaneousUploadsOfOneNameKeepEveryFileWhole) {
  constexpr int kN = 8;
  std::vector<std::string> names(kN);
  std::vector<std::thread> threads;
  for (int i = 0; i < kN; i++) {
    threads.emplace_back([&, i] {
      auto v = Upload("?existsflag=0", {File("c.bin", std::string(64 << 10, static_cast<char>('a' + i)))});
      names[i] = v.StringByName("filename", "");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), static_cast<size_t>(kN));
  std::set<char> seen;
  for (const auto& n : names) {
    std::string content = Read(root + n);
    ASSERT_EQ(content.size(), 64u << 10) << n;
    EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << n;
    seen.insert(content[0]);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kN));
  for (const auto& e : fs::directory_iterator(root)) {
    EXPECT_NE(e.path().filename().string().rfind(".upload-", 0), 0u) << e.path();
  }
}

TEST_F(UploadTest, StatusPages) {
  Upload("", {{"filename", "n.txt"}, {"filename", "m"}, File("a.txt", "12345")});
  auto st = testing::StatusPage(*plug, "type=99&json=1");
  EXPECT_EQ(st.Header().Get("Content-Type"), "application/json");
  auto [v, err] = wrapper::NewSVFromBuf(st.Body);
  ASSERT_FALSE(err) << st.Body;
  v.RemoveKey("now");
  EXPECT_EQ(v.AsJSONBytesEx(false, false),
            R"({"existsflag-def":1,"home":")" + root +
                R"(","pattern":"/upl/put","http-allow-cross-access":false,"jsonrespflag":0})");
  EXPECT_EQ(testing::StatusPage(*plug, "type=99").Body.rfind("<!DOCTYPE html", 0), 0u);
  EXPECT_EQ(testing::StatusPage(*plug, "type=1&json=1").Body, "[]");
  EXPECT_NE(testing::StatusPage(*plug, "type=98")
                .Body.find("存储文件:" + root + "n.txt,  文件大小:5, existsflag:0, filenames:[n.txt m]"),
            std::string::npos);
  EXPECT_EQ(testing::StatusPage(*plug, "").Body,
            "<div><a href=\"status?type=99\">status</a></div>"
            "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>");
}

}  // namespace
}  // namespace plgnet
