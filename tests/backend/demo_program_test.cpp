// The built quotecheck-backend program: start-up line, a taken port, and a
// clean stop on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/tick_decode.hpp"
#include "quotecheck_version.hpp"
#include "scenarios.hpp"
#include "support/backend_clients.hpp"
#include "support/child_process.hpp"
#include "support/tick_list_whole.hpp"
#include "tick_store.hpp"

extern char** environ;

namespace quotecheck::backend {
namespace {

using namespace clients;
namespace fs = std::filesystem;

// A running program with its standard output and error on pipes.
struct Program {
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), QUOTECHECK_BACKEND_PROGRAM);
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    stdoutFd = out[0];
    stderrFd = err[0];
  }
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(stdoutFd);
    ::close(stderrFd);
  }
  // The next line of `fd`, or what came before its end; each read within a
  // wide bound, a test failure past it.
  static std::string readLine(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kChildOutputLimit;
    std::string line;
    char c;
    while (readableBefore(fd, deadline)) {
      if (::read(fd, &c, 1) != 1 || c == '\n') return line;
      line.push_back(c);
    }
    ADD_FAILURE() << "no whole line from quotecheck-backend within the bound; got: " << line;
    return line;
  }
  static std::string readAll(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kChildOutputLimit;
    std::string text;
    char buffer[4096];
    while (readableBefore(fd, deadline)) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ADD_FAILURE() << "quotecheck-backend's output did not end within the bound; got: " << text;
    return text;
  }
  int wait() {
    const int status = awaitExitStatus(pid, "quotecheck-backend");
    pid = 0;
    return status;
  }
  pid_t pid = 0;
  int stdoutFd = -1, stderrFd = -1;
};

TEST(DemoProgram, AnnouncesItselfRefusesATakenPortAndStopsCleanly) {
  char pattern[] = "/tmp/quotecheck-program-XXXXXX";
  fs::path root = ::mkdtemp(pattern);
  const std::time_t before = std::time(nullptr);
  Program backend({"--port", "0", "--root", root.string(), "--rate", "100"});
  std::string line = Program::readLine(backend.stdoutFd);
  const std::time_t after = std::time(nullptr);
  const std::string prefix = "listening on 127.0.0.1:";
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  // The program's own date: that of the moment before it started or the one
  // after, should midnight fall between.
  const auto names = [&](std::time_t at) {
    return line.find(", root " + root.string() + ", scenario normal, tick file data/ticks/XAUUSD/" +
                     localDate(at) + ".json (local date)") != std::string::npos;
  };
  EXPECT_TRUE(names(before) || names(after)) << line;
  std::uint16_t port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));

  EXPECT_EQ(exchange(port, request("GET", "/health")).status, 200u);
  HttpReply login = exchange(
      port,
      request("POST", "/api/v1/login", R"({"account_number":"demo-user","password":"tulipfox"})"));
  ASSERT_EQ(login.status, 200u);
  std::string token = login.body.substr(10, 64);
  WsClient client;
  ASSERT_FALSE(client.open(port, "/ws?token=" + token));
  for (int gold = 0; gold < 3;) {
    error_code ec;
    auto [message, isText] = client.read(ec);
    ASSERT_FALSE(ec) << ec.message();
    if (decodeTick(message).tick.Symbol == "XAUUSD") ++gold;
  }

  Program second({"--port", std::to_string(port), "--root", root.string()});
  EXPECT_EQ(second.wait(), 2);
  EXPECT_NE(Program::readAll(second.stderrFd).find("already in use"), std::string::npos);

  ASSERT_EQ(::kill(backend.pid, SIGTERM), 0);
  EXPECT_EQ(backend.wait(), 0);
  EXPECT_EQ(Program::readAll(backend.stdoutFd), "stopped on SIGTERM\n");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root / "data/ticks/XAUUSD"))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".json");
  std::ifstream in(files[0]);
  std::stringstream text;
  text << in.rdbuf();
  TickListDecode stored = decodeTickList(text.str());
  EXPECT_EQ(stored.error, "");
  EXPECT_GE(stored.ticks.size(), 3u);
  fs::remove_all(root);
}

TEST(DemoProgram, RejectsBadUsage) {
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--rate", "0"},
                                             {"--port", "70000"},
                                             {"--flood"},
                                             {"--login-down", "--no-xauusd"},
                                             {"--seed", "x"},
                                             {"--whatever"}}) {
    Program program(args);
    EXPECT_EQ(program.wait(), 64) << args[0];
    EXPECT_NE(Program::readAll(program.stderrFd).find("usage:"), std::string::npos);
  }
}

TEST(DemoProgram, HelpNamesEveryFlagAndVersionThePackage) {
  Program help({"--help"});
  std::string text = Program::readAll(help.stdoutFd);
  EXPECT_EQ(help.wait(), 0);
  for (const ScenarioFlag& flag : scenarioFlags())
    EXPECT_NE(text.find("  --" + std::string(flag.name)), std::string::npos) << flag.name;
  for (const char* line : {"--seed N", "--version", "64 usage error, 2 port in use",
                           "SIGINT or SIGTERM", "--flood write no tick file"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    EXPECT_LE(end - at, 80u) << text.substr(at, end - at);  // fits a terminal
  }

  Program version({"--version"});
  EXPECT_EQ(Program::readAll(version.stdoutFd), "quotecheck-backend " QUOTECHECK_VERSION "\n");
  EXPECT_EQ(version.wait(), 0);
}

}  // namespace
}  // namespace quotecheck::backend
