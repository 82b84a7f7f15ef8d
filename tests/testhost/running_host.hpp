#pragma once
// The real test host as a child process, for tests that talk to it over loopback HTTP.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace doroze::testing {

// The real test host, started with a temporary HOME; stopped by closing its standard input.
class RunningHost {
 public:
  explicit RunningHost(const std::filesystem::path& home,
                       std::vector<std::string> extra_args = {}) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
      const std::string program = std::string(DOROZE_BINARY_DIR) + "/doroze-testhost";
      std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--stdin")};
      for (std::string& arg : extra_args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    FILE* output = fdopen(out[0], "r");
    char line[512] = {};
    if (output != nullptr && std::fgets(line, sizeof line, output) != nullptr) first_line_ = line;
    if (output != nullptr) std::fclose(output);
    std::smatch match;
    static const std::regex form(
        R"(^LISTENING http://127\.0\.0\.1:(\d+)/ TOKEN=([0-9a-f]{64})\n$)");
    if (std::regex_match(first_line_, match, form)) {
      port_ = std::stoi(match[1]);
      token_ = match[2];
    }
  }
  ~RunningHost() {
    close(stdin_);
    if (pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }

  // Ends the host at once, as a crash or a power cut would, and waits for it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30);
    return c;
  }
  httplib::Headers with_token() const { return {{"X-Doroze-Token", token_}}; }

  std::string first_line_;
  std::string token_;
  int port_ = 0;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
};

}  // namespace doroze::testing
