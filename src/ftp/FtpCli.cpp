// lumivex-ftp FILE ftp://USER:PASSWORD@HOST[:PORT]/FOLDER/ [--active] [--timeout SECONDS] [-v]
// Uploads one file with the program's own FTP client, printing its status events. ftpes:// asks
// for explicit TLS (AUTH TLS), ftps:// for implicit TLS (port 990 by default). Exit status:
// 0 when the server confirmed the transfer, 1 on any failure or time-out, 2 on bad arguments.
// --help and --version answer and exit 0.
#include <QCoreApplication>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/Text.h"
#include "base/Version.h"
#include "ftp/FtpClient.h"

namespace {

using namespace lumivex::ftp;

struct Target {
  std::string user, password, server, folder;
};

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && lumivex::hexDigitValue(text[i + 1]) >= 0 &&
        lumivex::hexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(lumivex::hexDigitValue(text[i + 1]) * 16 +
                               lumivex::hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool ParseUrl(std::string_view url, Target& out) {
  std::string_view scheme;
  for (std::string_view known : {"ftp://", "ftpes://", "ftps://"})
    if (url.starts_with(known)) scheme = known;
  if (scheme.empty()) return false;
  url.remove_prefix(scheme.size());
  size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  std::string_view path =
      slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    size_t colon = userinfo.find(':');
    out.user = PercentDecode(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) out.password = PercentDecode(userinfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  if (authority.empty()) return false;
  // The client reads the TLS choice from the server text's scheme; plain FTP keeps the bare host.
  out.server =
      scheme == "ftp://" ? std::string(authority) : std::string(scheme) + std::string(authority);
  out.folder = PercentDecode(path);
  if (!out.folder.ends_with('/')) out.folder += '/';
  return true;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

constexpr const char* kUsage =
    "usage: lumivex-ftp FILE ftp://USER:PASSWORD@HOST[:PORT]/FOLDER/ [--active] "
    "[--timeout SECONDS] [-v]\n"
    "  ftp://    plain FTP: the password and the file travel in clear\n"
    "  ftpes://  FTP over explicit TLS (AUTH TLS on port 21 unless given)\n"
    "  ftps://   FTP over implicit TLS (port 990 unless given)\n"
    "  With TLS the server's certificate must verify against the system's trust store\n"
    "  (SSL_CERT_FILE and SSL_CERT_DIR replace it) and name HOST; nothing is sent otherwise.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string file, url;
  bool active = false, verbose = false;
  int timeoutSeconds = 120;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("lumivex-ftp %s\n", lumivex::kVersion);
      return 0;
    }
    if (arg == "--active") {
      active = true;
    } else if (arg == "-v") {
      verbose = true;
    } else if (arg == "--timeout" && i + 1 < argc) {
      // Whole seconds, at most a day: the limit in milliseconds must fit the timer.
      std::string_view text = argv[++i];
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), timeoutSeconds);
      if (ec != std::errc() || end != text.data() + text.size() || timeoutSeconds > 86400)
        return Usage();
    } else if (file.empty()) {
      file = arg;
    } else if (url.empty()) {
      url = arg;
    } else {
      return Usage();
    }
  }
  Target target;
  if (file.empty() || !ParseUrl(url, target) || timeoutSeconds <= 0) return Usage();
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    std::fprintf(stderr, "error: %s: no such file\n", file.c_str());
    return 1;
  }
  std::string remotePath = target.folder + std::filesystem::path(file).filename().string();

  TCustomFtpClient ftp;
  ftp.SetPassiveMode(!active);
  bool confirmed = false;
  bool failed = false;
  bool finishing = false;
  auto finish = [&] {
    // Log off and give the server a moment to close; leave anyway after that.
    if (finishing) return;
    finishing = true;
    if (!ftp.Logout() || ftp.ControlConnection() < 0) QCoreApplication::exit(0);
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(0); });
  };
  auto fail = [&](const std::string& text) {
    std::fprintf(stderr, "error: %s\n", Trimmed(text).c_str());
    std::fflush(stderr);
    failed = true;
    finish();
  };

  ftp.OnFtpConnected = [&](TCustomFtpClient&) {
    std::printf("connected %s\n", ftp.Server().c_str());
  };
  ftp.OnFtpStatus = [&](TCustomFtpClient&, TFtpStatusCode code, const std::string& info) {
    std::printf("status %d %s %s\n", static_cast<int>(code), StatusName(code),
                Trimmed(info).c_str());
    std::fflush(stdout);
    switch (code) {
      case fscLogin:
        // Not from inside the reply that completed the log-on.
        QTimer::singleShot(0, &app, [&] {
          try {
            if (!ftp.Store(remotePath, file, 0, 1)) fail("upload refused");
          } catch (const std::exception& e) {
            fail(e.what());
          }
        });
        break;
      case fscTransferOK:
        confirmed = !failed;
        finish();
        break;
      case fscTimeout:
        fail("Upload timed out.");
        break;
      case fscClose:
        if (!confirmed && !failed) fail("connection closed by the server");
        QCoreApplication::exit(0);
        break;
      default:
        break;
    }
  };
  ftp.OnFtpError = [&](TCustomFtpClient&, int code, const std::string& text) {
    fail(ReplyCodeOf(text) == code || IsTlsError(code) ? text : std::to_string(code) + " " + text);
  };
  ftp.OnFtpLoginError = [&](TCustomFtpClient&, int code, const std::string& text) {
    (void)code;
    fail(text);
    QCoreApplication::exit(0);
  };
  ftp.OnError = [&](TSockControl&, int, int, const std::string& text) { fail(text); };
  ftp.OnException = [&](const std::exception& e) { fail(e.what()); };
  if (verbose) {
    ftp.OnFtpReply = [](TCustomFtpClient&, int, const std::string& reply) {
      std::printf("< %s\n", Trimmed(reply).c_str());
    };
    ftp.OnFtpCommand = [](TCustomFtpClient&, const std::string& command) {
      std::printf("> %s\n", command.starts_with("PASS ") ? "PASS ****" : command.c_str());
    };
  }

  QTimer::singleShot(timeoutSeconds * 1000, &app, [&] {
    std::fprintf(stderr, "error: no answer within %d seconds\n", timeoutSeconds);
    failed = true;
    QCoreApplication::exit(0);
  });
  try {
    ftp.Login(target.server, target.user, target.password, "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  if (ftp.State() != ftpIdle || !failed) QCoreApplication::exec();
  std::fflush(stdout);
  return confirmed && !failed ? 0 : 1;
}
