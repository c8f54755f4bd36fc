// Uploads with lumivex-ftp to a real pyftpdlib server, in passive and active mode, and over TLS
// to vsftpd and to scripted servers that refuse or break TLS, where nothing may go in clear.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "FtpTestSupport.h"
#include "ftp/FtpClient.h"

namespace lumivex::ftp {
namespace {

struct CliRun {
  int exitCode = -1;
  QString out, err;
};

CliRun Upload(const std::string& file, const std::string& url, bool active,
              const QStringList& extra = {}) {
  QProcess process;
  QStringList arguments{QString::fromStdString(file), QString::fromStdString(url), "--timeout",
                        "30"};
  if (active) arguments << "--active";
  arguments << extra;
  process.start(LUMIVEX_FTP_CLI, arguments);
  CliRun run;
  if (!process.waitForFinished(40000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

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

TEST(TlsRealServerTest, ExplicitTlsUploadsArriveByteIdenticalInBothModes) {
  test::VsftpdServer server;
  ASSERT_GT(server.Port(), 0) << "vsftpd did not start";
  QTemporaryDir local;
  std::string url = "ftpes://anonymous:guest@localhost:" + std::to_string(server.Port());
  for (bool active : {false, true}) {
    for (size_t size : {size_t{0}, size_t{70001}, size_t{6 * 1000 * 1000}}) {
      std::string name = (active ? "active-" : "passive-") + std::to_string(size) + ".bin";
      SCOPED_TRACE(name);
      std::string file = local.filePath(QString::fromStdString(name)).toStdString();
      std::string content = test::RandomBytes(size, static_cast<unsigned>(size + active));
      test::WriteFile(file, content);
      CliRun run = Upload(file, url + server.UploadFolder(), active);
      EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
      EXPECT_TRUE(run.out.contains("fscTransferOK " + QString::number(size)))
          << run.out.toStdString();
      EXPECT_TRUE(test::ReadFile(server.UploadFolder() + name) == content);
    }
  }
}

TEST(TlsRealServerTest, ImplicitTlsUploadsFromTheFirstByte) {
  test::VsftpdServer server(true);
  ASSERT_GT(server.Port(), 0) << "vsftpd did not start";
  QTemporaryDir local;
  std::string file = local.filePath("implicit.png").toStdString();
  std::string content = test::RandomBytes(300000, 9);
  test::WriteFile(file, content);
  std::string url = "ftps://anonymous:guest@127.0.0.1:" + std::to_string(server.Port());
  CliRun run = Upload(file, url + server.UploadFolder(), false);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(test::ReadFile(server.UploadFolder() + "implicit.png") == content);
}

TEST(TlsClientTest, ImplicitTlsTakesPort990UnlessAnotherPortIsGiven) {
  struct Case {
    const char* server;
    uint16_t defaultPort, expected;
  };
  for (const Case& c : {Case{"ftps://127.0.0.1", 21, 990}, Case{"ftps://127.0.0.1", 2121, 2121},
                        Case{"ftps://127.0.0.1:4990", 21, 4990}, Case{"ftpes://127.0.0.1", 21, 21},
                        Case{"127.0.0.1", 21, 21}}) {
    SCOPED_TRACE(c.server);
    TCustomFtpClient ftp;
    ftp.DefaultPort = c.defaultPort;
    ASSERT_TRUE(ftp.Login(c.server, "user", "secret", ""));
    EXPECT_EQ(ntohs(ftp.RemoteAddress(ftp.ControlConnection()).sin_port), c.expected);
  }
}

// Each way TLS can fail ends the upload with its own reason, and the server never sees the
// user name, nor the password or the picture on its wire.
TEST(TlsScriptedServerTest, EveryFailureHasItsReasonAndSendsNothingInClear) {
  ASSERT_FALSE(test::TestCertificates().isEmpty());
  QTemporaryDir local;
  std::string file = local.filePath("shot.png").toStdString();
  test::WriteFile(file, test::RandomBytes(70000, 5));
  struct Case {
    const char* scenario;
    const char* error;
  };
  const Case cases[] = {
      {"tls_refuse", "The server refused TLS: 500 AUTH not understood"},
      {"tls_other",
       "The server's TLS certificate is not accepted: it is for another name than "
       "localhost"},
      {"tls_self", "The server's TLS certificate is not accepted: it is self-signed"},
      {"tls_expired", "The server's TLS certificate is not accepted: it has expired"},
      {"tls_stranger", "The server's TLS certificate is not accepted: its issuer is unknown"},
      {"tls_close_handshake", "The server closed the connection during the TLS handshake"},
      {"tls_plain_data", "Data connection: The TLS handshake failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    test::ServerProcess server("scripted_ftpd.py", {c.scenario, test::TestCertificates()});
    ASSERT_GT(server.Port(), 0);
    CliRun run =
        Upload(file, "ftpes://test:secret@localhost:" + std::to_string(server.Port()) + "/", false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("fscTransferOK"));
    QString transcript = server.Transcript();
    EXPECT_TRUE(transcript.contains("wire-secret 0")) << transcript.toStdString();
    if (std::string_view(c.scenario) == "tls_plain_data") {
      // Only the client's TLS hello went out on the data connection, not the picture.
      int at = static_cast<int>(transcript.indexOf("\ndata "));
      ASSERT_GE(at, 0) << transcript.toStdString();
      EXPECT_LT(transcript.mid(at + 6).section('\n', 0, 0).toInt(), 4000);
    } else {
      EXPECT_TRUE(transcript.startsWith("> AUTH TLS\n")) << transcript.toStdString();
      EXPECT_FALSE(transcript.contains("> USER")) << transcript.toStdString();
    }
  }
}

}  // namespace
}  // namespace lumivex::ftp
