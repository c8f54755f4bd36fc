// Suite "ftp": a 200 MB upload over loopback to pyftpdlib, once with lumivex-ftp and once with
// curl -T, alternating, five rounds each; prints both throughputs and their ratio. Then the same
// over explicit TLS to vsftpd (tests/ftp/vsftpd_tls.py, throwaway certificates from
// make_certs.py): lumivex-ftp with ftpes:// against curl --ssl-reqd -T.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Bench.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr size_t kFileSize = 200u * 1000 * 1000;
constexpr int kRounds = 5;

// A child process; killed when the object goes.
struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout
  int in = -1;   // its stdin (the FTP server exits when this closes)
  ~Child() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

bool Spawn(Child& child, const std::vector<std::string>& argv, bool pipes) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int outPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
  if (pipes) {
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  int rc = posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    close(outPipe[1]);
    close(inPipe[0]);
    child.out = outPipe[0];
    child.in = inPipe[1];
  }
  return rc == 0;
}

// Waits for the child to end, at most `seconds`; returns its exit status or -1.
int Wait(Child& child, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
      child.pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(2000);
  }
  return -1;
}

int ReadyPort(Child& server) {
  std::string text;
  char c;
  pollfd p{server.out, POLLIN, 0};
  while (poll(&p, 1, 10000) > 0 && read(server.out, &c, 1) == 1) {
    if (c == '\n') break;
    text += c;
  }
  return text.rfind("ready ", 0) == 0 ? std::stoi(text.substr(6)) : 0;
}

// Seconds for one upload, or a negative value when it failed.
double TimeUpload(const std::vector<std::string>& argv, const fs::path& arrived) {
  fs::remove(arrived);
  Child child;
  auto start = std::chrono::steady_clock::now();
  if (!Spawn(child, argv, false)) return -1;
  int status = Wait(child, 180);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code error;
  if (status != 0 || fs::file_size(arrived, error) != kFileSize) return -1;
  fs::remove(arrived);
  return seconds;
}

// Alternating uploads of the same file by lumivex-ftp and curl; prints the medians and ratio.
bool Compare(const std::string& title, const std::vector<std::string>& oursArgv,
             const fs::path& oursArrived, const std::vector<std::string>& curlArgv,
             const fs::path& curlArrived, const char* curlName) {
  std::vector<double> ours, curl;
  for (int round = 0; round < kRounds; ++round) {
    double t = TimeUpload(oursArgv, oursArrived);
    if (t > 0) ours.push_back(t);
    t = TimeUpload(curlArgv, curlArrived);
    if (t > 0) curl.push_back(t);
  }
  if (ours.empty() || curl.empty()) {
    std::printf("%s: uploads failed: lumivex-ftp %zu/%d, curl %zu/%d\n", title.c_str(), ours.size(),
                kRounds, curl.size(), kRounds);
    return false;
  }
  std::sort(ours.begin(), ours.end());
  std::sort(curl.begin(), curl.end());
  double mb = kFileSize / 1e6;
  double oursRate = mb / ours[ours.size() / 2], curlRate = mb / curl[curl.size() / 2];
  std::printf("upload of %.0f MB over loopback %s, median of %d\n", mb, title.c_str(), kRounds);
  std::printf("  %-18s %8.1f MB/s  (best %.1f MB/s)\n", "lumivex-ftp", oursRate, mb / ours.front());
  std::printf("  %-18s %8.1f MB/s  (best %.1f MB/s)\n", curlName, curlRate, mb / curl.front());
  std::printf("  %-18s %8.2f  (goal >= 0.90; best against best %.2f)\n", "ratio",
              oursRate / curlRate, curl.front() / ours.front());
  return true;
}

// The TLS round: vsftpd with a certificate of a throwaway CA, which both clients are told to
// trust (lumivex-ftp through SSL_CERT_FILE, curl through --cacert).
bool CompareTls(const fs::path& dir, const fs::path& file) {
  fs::path scripts = fs::path(LUMIVEX_FTPD_SCRIPT).parent_path();
  fs::path certs = dir / "certs", root = dir / "tls-root";
  fs::create_directories(certs);
  fs::create_directories(root);
  Child maker;
  if (!Spawn(maker, {"/usr/bin/python3", (scripts / "make_certs.py").string(), certs.string()},
             false) ||
      Wait(maker, 60) != 0) {
    std::printf("TLS: cannot make the certificates (python3-cryptography missing?)\n");
    return false;
  }
  setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", (certs / "none").c_str(), 1);
  Child server;
  if (!Spawn(server,
             {"/usr/bin/python3", (scripts / "vsftpd_tls.py").string(), root.string(),
              (certs / "good.pem").string(), (certs / "good.key").string()},
             true)) {
    std::printf("TLS: cannot start vsftpd\n");
    return false;
  }
  int port = ReadyPort(server);
  if (port == 0) {
    std::printf("TLS: vsftpd did not start (vsftpd missing?)\n");
    return false;
  }
  fs::path up = root / "up";
  std::string authority = "anonymous:guest@localhost:" + std::to_string(port);
  return Compare("over explicit TLS to vsftpd",
                 {LUMIVEX_FTP_CLI, file.string(), "ftpes://" + authority + up.string() + "/",
                  "--timeout", "150"},
                 up / "upload.bin",
                 {"/usr/bin/curl", "-s", "--max-time", "150", "--ssl-reqd", "--cacert",
                  (certs / "ca.pem").string(), "--ftp-method", "nocwd", "-T", file.string(),
                  "ftp://" + authority + "/%2F" + up.string().substr(1) + "/curl.bin"},
                 up / "curl.bin", "curl --ssl-reqd -T");
}

int RunFtp() {
  fs::path dir = fs::temp_directory_path() / ("lumivex-bench-ftp-" + std::to_string(getpid()));
  fs::path root = dir / "root";
  fs::create_directories(root);
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code error;
      fs::remove_all(dir, error);
    }
  } cleanup{dir};

  fs::path file = dir / "upload.bin";
  {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 random(1);
    std::vector<uint64_t> block(1 << 16);
    for (size_t written = 0; written < kFileSize; written += block.size() * 8) {
      for (auto& v : block) v = random();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(block.size() * 8, kFileSize - written)));
    }
  }

  Child server;
  if (!Spawn(server, {"/usr/bin/python3", LUMIVEX_FTPD_SCRIPT, root.string(), "47000", "47009"},
             true)) {
    std::printf("cannot start the FTP server\n");
    return 1;
  }
  int port = ReadyPort(server);
  if (port == 0) {
    std::printf("the FTP server did not start (python3-pyftpdlib missing?)\n");
    return 1;
  }
  std::string base = "ftp://test:secret@127.0.0.1:" + std::to_string(port) + "/";
  bool plain =
      Compare("to pyftpdlib", {LUMIVEX_FTP_CLI, file.string(), base, "--timeout", "150"},
              root / "upload.bin",
              {"/usr/bin/curl", "-s", "--max-time", "150", "-T", file.string(), base + "curl.bin"},
              root / "curl.bin", "curl -T");
  bool tls = CompareTls(dir, file);
  return plain && tls ? 0 : 1;
}

bench::Register r("ftp", RunFtp);

}  // namespace
