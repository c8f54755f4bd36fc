// Uploads with lumivex-ftp to a real pyftpdlib server, in passive and active mode.
#include <gtest/gtest.h>

#include "FtpTestSupport.h"

namespace lumivex::ftp {
namespace {

using test::CliRun;
using test::Upload;

class RealServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(server_.Port(), 0) << "pyftpdlib did not start";
    ASSERT_TRUE(local_.isValid());
  }
  std::string Url(const std::string& user, const std::string& folder) const {
    return "ftp://" + user + "@127.0.0.1:" + std::to_string(server_.Port()) + folder;
  }
  test::RealServer server_;
  QTemporaryDir local_;
};

TEST_F(RealServerTest, PassiveAndActiveUploadsArriveByteIdentical) {
  for (bool active : {false, true}) {
    for (size_t size : {size_t{0}, size_t{1460}, size_t{10 * 1000 * 1000}}) {
      std::string name = (active ? "active-" : "passive-") + std::to_string(size) + ".bin";
      SCOPED_TRACE(name);
      std::string file = local_.filePath(QString::fromStdString(name)).toStdString();
      std::string content = test::RandomBytes(size, static_cast<unsigned>(size + active));
      test::WriteFile(file, content);
      CliRun run = Upload(file, Url("test:secret", "/"), active);
      EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
      EXPECT_TRUE(run.out.contains("status 10 fscTransferOK " + QString::number(size)))
          << run.out.toStdString();
      EXPECT_TRUE(test::ReadFile(server_.Root() + "/" + name) == content);
    }
  }
}

TEST_F(RealServerTest, FailuresExitNonZeroWithTheServersText) {
  std::string file = local_.filePath("pic.png").toStdString();
  test::WriteFile(file, "picture");

  CliRun rejected = Upload(file, Url("test:wrong", "/"), false);
  EXPECT_EQ(rejected.exitCode, 1);
  EXPECT_TRUE(rejected.err.contains("530")) << rejected.err.toStdString();

  CliRun noFolder = Upload(file, Url("test:secret", "/missing/"), false);
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_TRUE(noFolder.err.contains("550")) << noFolder.err.toStdString();
  EXPECT_FALSE(noFolder.out.contains("fscTransferOK"));

  CliRun missingFile =
      Upload(local_.filePath("none.png").toStdString(), Url("test:secret", "/"), false);
  EXPECT_EQ(missingFile.exitCode, 1);

  // A time limit that is not a number of seconds up to a day is refused before any connection.
  for (const char* limit : {"0", "30x", "99999999"}) {
    CliRun badLimit = Upload(file, Url("test:secret", "/"), false, {"--timeout", limit});
    EXPECT_EQ(badLimit.exitCode, 2) << limit;
    EXPECT_FALSE(badLimit.out.contains("connected")) << limit;
  }

  CliRun refused = Upload(file, "ftp://test:secret@127.0.0.1:1/", false);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains("on API 'Fd_Connect'")) << refused.err.toStdString();
}

TEST(ScriptedServerCliTest, PassiveReplyWithoutParenthesesStillUploads) {
  QTemporaryDir local;
  std::string file = local.filePath("shot.png").toStdString();
  test::WriteFile(file, test::RandomBytes(70000, 3));
  test::ServerProcess server("scripted_ftpd.py", {"pasv_bare"});
  ASSERT_GT(server.Port(), 0);
  CliRun run =
      Upload(file, "ftp://test:secret@127.0.0.1:" + std::to_string(server.Port()) + "/", false);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains("fscTransferOK 70000")) << run.out.toStdString();
  EXPECT_TRUE(server.Transcript().contains("data 70000"));
}

}  // namespace
}  // namespace lumivex::ftp
