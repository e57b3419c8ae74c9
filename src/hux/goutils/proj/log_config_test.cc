#include "hux/goutils/proj/log_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "hux/goutils/proj/app_logger.h"
#include "hux/goutils/utils/package_setup.h"

namespace proj {
namespace {

TEST(StrToNumSuffix, SizeTexts) {
  struct Row {
    const char* text;
    int64_t want;
  } rows[] = {{"10M", 10485760}, {"512k", 524288}, {"1G", 1073741824}, {"4096", 4096}, {"2K", 2048},
              {"3m", 3145728},   {"1g", 1073741824}, {"K", 0},         {"10MB", 0},     {"", 0},
              {"x", 0},          {"7", 7}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(strToNumSuffix(r.text, 1024), r.want);
  }
}

std::string Read(const std::string& path) {
  auto [data, err] = corekit::ReadFile(path);
  return err ? "<missing>" : data;
}

// Logs one record of every level 0 to 7, the message naming the level.
void LogEveryLevel(utils::SafeLogger& logger) {
  for (utils::LogLevel lvl = 0; lvl < 8; lvl++) logger.Logf(lvl, "m%d", lvl);
}

class LogXml : public testing::Test {
 protected:
  // Writes log.xml with every "@" replaced by the temp directory.
  std::string Write(std::string xml) {
    for (size_t at = xml.find('@'); at != std::string::npos; at = xml.find('@', at + dir.path().size())) {
      xml.replace(at, 1, dir.path());
    }
    std::string path = dir / "log.xml";
    corekit::RewriteFile(path, xml);
    return path;
  }

  corekit::TempDir dir;
};

TEST_F(LogXml, FiltersLevelsAndProperties) {
  std::string path = Write(R"(<logging>
  <filter enabled="true">
    <tag>stdout</tag>
    <type>console</type>
    <level>INFO</level>
    <levelmatch>LT</levelmatch>
    <property name="format"> [%L] %M </property>
    <property name="color">on</property>
  </filter>
  <filter>
    <type>file</type>
    <level>ERROR</level>
    <levelmatch>EQ</levelmatch>
    <property name="filename">@/err.log</property>
    <property name="format">	%L %M	
</property>
    <property name="maxsize">10M</property>
  </filter>
  <filter enabled="false">
    <type>file</type>
    <level>DEBUG</level>
    <property name="filename">@/disabled.log</property>
  </filter>
  <filter enabled="FALSE">
    <type>file</type>
    <level>warning</level>
    <property name="filename">@/first.log</property>
    <property name="filename">@/upper.log</property>
    <property name="format">%M</property>
    <property name="cachesize">64k</property>
  </filter>
  <filter>
    <type>file</type>
    <level>CRITICAL</level>
    <levelmatch>EQ</levelmatch>
    <property name="format">%M</property>
  </filter>
  <filter>
    <type>syslog</type>
    <level>INFO</level>
  </filter>
  <filter>
    <type>file</type>
    <level>WARNING</level>
    <property name="filename">@/warn.log</property>
    <property name="format">%M </property>
  </filter>
</logging>
)");
  utils::SafeLogger logger(1024);
  testing::internal::CaptureStderr();
  ASSERT_FALSE(SafeLoggerLoadXmlConfiguration(logger, path));
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(logger.Status(), "writer num:4, cache:0, push:0, push fail:0");
  testing::internal::CaptureStdout();
  LogEveryLevel(logger);
  logger.Close();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[LV0] m0\r\n[LV1] m1\r\n[DEBG] m2\r\n[TRAC] m3\r\n[INFO] m4\r\n");
  EXPECT_EQ(Read(dir / "err.log"), "\tEROR m6\t\r\n");
  EXPECT_EQ(Read(dir / "upper.log"), "m4\r\nm5\r\nm6\r\nm7\r\n") << "a bad level word works as INFO and above";
  EXPECT_EQ(Read(dir / "warn.log"), "m5\r\nm6\r\nm7\r\n");
  EXPECT_FALSE(corekit::FileIsExists(dir / "disabled.log"));
  EXPECT_FALSE(corekit::FileIsExists(dir / "first.log"));
  EXPECT_EQ(messages,
            "LoadConfiguration: Warning: Unknown property \"color\" for console filter in " + path + "\n" +
                "LoadConfiguration: Error: Required child <level> for filter has unknown value in " + path +
                ": warning\n" + "LoadConfiguration: Error: Required property \"filename\" for file filter missing in " +
                path + "\n" + "LoadConfiguration: Error: Could not load XML configuration in " + path +
                ": unknown filter type \"syslog\"\n");
}

TEST_F(LogXml, UnreadableFilesAreErrors) {
  utils::SafeLogger logger(16);
  std::string missing = dir / "missing.xml";
  EXPECT_EQ(SafeLoggerLoadXmlConfiguration(logger, missing).Error(),
            "LoadConfiguration: Error: Could not open \"" + missing + "\" for reading: No such file or directory\n");
  EXPECT_EQ(SafeLoggerLoadXmlConfiguration(logger, dir.path()).Error(),
            "LoadConfiguration: Error: Could not read \"" + dir.path() + "\": Is a directory\n");
  std::string broken = Write("<logging><filter><type>console</type></logging>");
  std::string err = SafeLoggerLoadXmlConfiguration(logger, broken).Error();
  EXPECT_TRUE(err.starts_with("LoadConfiguration: Error: Could not parse XML configuration in \"" + broken + "\": "))
      << err;
  EXPECT_TRUE(err.ends_with("\n"));
  EXPECT_EQ(logger.Status(), "writer num:0, cache:0, push:0, push fail:0");
}

TEST_F(LogXml, HelpersOnlyCheckWithoutCreate) {
  testing::internal::CaptureStderr();
  auto [file, fileOk] = xmlToFileLogWriter("x.xml", {{"filename", " a.log \r\n"}}, false);
  auto [none, noneOk] = xmlToFileLogWriter("x.xml", {{"format", "%M"}}, false);
  auto [console, consoleOk] = xmlToConsoleLogWriter("x.xml", {}, false);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fileOk);
  EXPECT_EQ(file, nullptr);
  EXPECT_FALSE(noneOk);
  EXPECT_TRUE(consoleOk);
  EXPECT_EQ(console, nullptr);
}

TEST_F(LogXml, TheFileBesideTheProgramComesFirst) {
  std::filesystem::create_directories(dir / "prog");
  std::filesystem::create_directories(dir / "work");
  corekit::RewriteFile(dir / "prog/log.xml", "<a/>");
  corekit::RewriteFile(dir / "work/log.xml", "<a/>");
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir / "work");
  EXPECT_EQ(FindLogXml(dir / "prog"), dir / "prog/log.xml");
  std::filesystem::remove(dir / "prog/log.xml");
  EXPECT_EQ(FindLogXml(dir / "prog"), "log.xml");
  std::filesystem::remove(dir / "work/log.xml");
  EXPECT_EQ(FindLogXml(dir / "prog"), "");
  std::filesystem::current_path(cwd);
}

TEST(CreateAppLogger, WithoutLogXmlOneConsoleWriterIsInstalled) {
  ASSERT_EQ(FindLogXml(utils::ProgramDirectory()), "") << "a log.xml lies beside the test";
  auto logger = CreateAppLogger();
  EXPECT_EQ(&utils::AppLogger(), logger.get());
  EXPECT_EQ(logger->Status(), "writer num:1, cache:0, push:0, push fail:0");
  testing::internal::CaptureStdout();
  utils::AppLogger().Info("ready");
  logger->Close();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("] [INFO] ready (proj::{anonymous}::CreateAppLogger_"), std::string::npos) << out;
  EXPECT_EQ(out.substr(0, 3), "[20");
}

}  // namespace
}  // namespace proj
