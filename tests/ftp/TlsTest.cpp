// FTP over TLS with lumivex-ftp: uploads to a real vsftpd, and scripted servers that refuse or
// break TLS, where nothing may go in clear.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "FtpTestSupport.h"
#include "ftp/FtpClient.h"

namespace lumivex::ftp {
namespace {

using test::CliRun;
using test::Upload;

TEST(TlsRealServerTest, ExplicitTlsUploadsArriveByteIdenticalInBothModes) {
  test::VsftpdServer server;
  ASSERT_GT(server.Port(), 0) << "vsftpd did not start";
  QTemporaryDir local;
  for (bool active : {false, true}) {
    for (size_t size : {size_t{0}, size_t{70001}, size_t{6 * 1000 * 1000}}) {
      std::string name = (active ? "active-" : "passive-") + std::to_string(size) + ".bin";
      SCOPED_TRACE(name);
      std::string file = local.filePath(QString::fromStdString(name)).toStdString();
      std::string content = test::RandomBytes(size, static_cast<unsigned>(size + active));
      test::WriteFile(file, content);
      CliRun run = Upload(file,
                          "ftpes://anonymous:guest@localhost:" + std::to_string(server.Port()) +
                              server.UploadFolder(),
                          active);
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
  CliRun run = Upload(
      file,
      "ftps://anonymous:guest@127.0.0.1:" + std::to_string(server.Port()) + server.UploadFolder(),
      false);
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
      {"refuse", "The server refused TLS: 500 AUTH not understood"},
      {"other",
       "The server's TLS certificate is not accepted: it is for another name than "
       "localhost"},
      {"self", "The server's TLS certificate is not accepted: it is self-signed"},
      {"expired", "The server's TLS certificate is not accepted: it has expired"},
      {"stranger", "The server's TLS certificate is not accepted: its issuer is unknown"},
      {"close_handshake", "The server closed the connection during the TLS handshake"},
      {"plain_data", "Data connection: The TLS handshake failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    test::ServerProcess server("scripted_ftps.py", {c.scenario, test::TestCertificates()});
    ASSERT_GT(server.Port(), 0);
    CliRun run =
        Upload(file, "ftpes://test:secret@localhost:" + std::to_string(server.Port()) + "/", false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("fscTransferOK"));
    QString transcript = server.Transcript();
    EXPECT_TRUE(transcript.contains("wire-secret 0")) << transcript.toStdString();
    if (std::string_view(c.scenario) == "plain_data") {
      // Only the client's TLS hello went out on the data connection, not the picture.
      int at = static_cast<int>(transcript.indexOf("data-raw "));
      ASSERT_GE(at, 0) << transcript.toStdString();
      EXPECT_LT(transcript.mid(at + 9).section('\n', 0, 0).toInt(), 4000);
    } else {
      EXPECT_TRUE(transcript.startsWith("> AUTH TLS\n")) << transcript.toStdString();
      EXPECT_FALSE(transcript.contains("> USER")) << transcript.toStdString();
    }
  }
}

}  // namespace
}  // namespace lumivex::ftp
