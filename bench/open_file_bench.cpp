// What opening a document costs as the page receives it: `doroze-invoke open_file` reads the
// file, parses it and writes the whole JSON answer, run as a program beside the named peers on
// the same generated files, in one run, each with its peak memory (resident set).
//
// Usage: bench_open_file [--quick]      (--quick: smaller documents, for a first look)
//        bench_open_file --emit FOLDER  (writes the three documents there, for profiling)
//
// Every program writes to /dev/null; a first run of each file warms the page cache, so every
// program (cat too) reads the same cached file. Two times for each, the fastest of a few runs in
// turns: the wall time from start to exit, what the user waits for (the CSV check of a large file
// runs on several threads), and the processor time (user and system) of the whole process, which
// a busy machine disturbs less. The ratios are given for both.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_documents.hpp"

namespace {
namespace fs = std::filesystem;

struct Figures {
  double seconds = 1e300;  // processor time
  double wall = 1e300;
  long long peak_bytes = 0;
  bool ok = true;
};

// Runs a program with its standard output sent to `out`.
Figures run_once(const std::vector<std::string>& args, const fs::path& out = "/dev/null") {
  std::fflush(nullptr);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen(out.c_str(), "w", stdout);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  Figures f;
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) f.ok = false;
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  f.seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  f.peak_bytes = static_cast<long long>(usage.ru_maxrss) * 1024;
  f.ok = f.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return f;
}

struct Program {
  std::string name;
  std::vector<std::string> args;
  Figures best;
};

// Runs every program `runs` times in turns; keeps the fastest time and the highest peak.
void measure(std::vector<Program>& programs, int runs) {
  for (int i = 0; i < runs; ++i) {
    for (Program& p : programs) {
      const Figures f = run_once(p.args);
      p.best.ok = p.best.ok && f.ok;
      p.best.seconds = std::min(p.best.seconds, f.seconds);
      p.best.wall = std::min(p.best.wall, f.wall);
      p.best.peak_bytes = std::max(p.best.peak_bytes, f.peak_bytes);
    }
  }
}

double mb(long long bytes) { return static_cast<double>(bytes) / 1e6; }

std::string seconds_text(const Figures& f) {
  if (!f.ok) return "failed";
  char text[64];
  std::snprintf(text, sizeof text, "%.3f s (cpu %.3f s)", f.wall, f.seconds);
  return text;
}

struct Row {
  std::string work;
  fs::path file;
  int runs;
  std::vector<Program> peers;
  std::string goal;
};

fs::path folder_of_this_program() { return fs::read_symlink("/proc/self/exe").parent_path(); }

struct Documents {
  fs::path md, csv, json;
};

Documents write_documents(const fs::path& folder, bool quick) {
  const std::size_t md_size = quick ? (2u << 20) : (20u << 20);
  const std::size_t csv_size = quick ? (64ull << 20) : (1ull << 30);
  const std::size_t json_size = quick ? 8'900'000 : 89'000'000;
  const fs::path md = folder / "notes.md";
  std::ofstream(md, std::ios::binary) << bench::markdown_document(md_size, 42);
  const fs::path csv = folder / "table.csv";
  {
    std::ofstream out(csv, std::ios::binary);
    bench::csv_document(csv_size, [&](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
  }
  const fs::path json = folder / "dump.json";
  std::ofstream(json, std::ios::binary) << bench::json_document(json_size);
  return {md, csv, json};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view option = argc > 1 ? argv[1] : "";
  if (option == "--emit" && argc > 2) {
    write_documents(argv[2], false);
    return 0;
  }
  const bool quick = option == "--quick";
  const fs::path build = folder_of_this_program();
  const fs::path invoke = build / "doroze-invoke";
  char pattern[] = "/tmp/doroze-open-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path folder = pattern;
  // doroze-invoke runs against the state of these folders, fresh for this run.
  fs::create_directories(folder / "home");
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "home" / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "home" / ".local/share").c_str(), 1);
  std::fprintf(stderr, "generating documents in %s\n", folder.c_str());
  const auto [md, csv, json] = write_documents(folder, quick);

  std::vector<Row> rows;
  rows.push_back({"Markdown, structured notes",
                  md,
                  5,
                  {{"md4c-html", {(build / "peer_md4c_html").string(), md.string()}, {}}},
                  "<= 1.5x md4c, peak <= 4x the input"});
  rows.push_back({"CSV (first 5,000 rows answered)",
                  csv,
                  3,
                  {{"cat", {"cat", csv.string()}, {}}},
                  "<= 1.5x cat"});
  // What starting each program costs, apart from its work: doroze-invoke loads the whole
  // core, a start the desktop program makes once, not per document.
  const fs::path one_row = folder / "one_row.csv";
  std::ofstream(one_row, std::ios::binary) << "a,b\n1,2\n";
  rows.push_back({"CSV, one row (the program's start)",
                  one_row,
                  10,
                  {{"cat", {"cat", one_row.string()}, {}}},
                  "(for reading the rows above)"});
  rows.push_back(
      {"JSON, pretty",
       json,
       3,
       {{"simdjson parse+write", {(build / "peer_simdjson").string(), json.string()}, {}},
        {"jq .", {"jq", ".", json.string()}, {}}},
       "<= 2x simdjson, <= 0.3x jq"});

  std::printf(
      "| work | input | answer | Doroze wall (cpu) | Doroze peak | peer | peer wall (cpu) | "
      "peer peak | Doroze / peer, wall (cpu) | goal |\n");
  std::printf("|---|---:|---:|---:|---:|---|---:|---:|---:|---|\n");
  for (Row& row : rows) {
    const long long input = static_cast<long long>(fs::file_size(row.file));
    const std::string args = "{\"path\":\"" + row.file.string() + "\"}";
    std::vector<Program> programs = {{"doroze", {invoke.string(), "open_file", args}, {}}};
    // The answer once into a file, to show its size (and warm the page cache).
    const fs::path answer = folder / "answer.json";
    const Figures first = run_once(programs[0].args, answer);
    const long long answer_bytes = first.ok ? static_cast<long long>(fs::file_size(answer)) : 0;
    fs::remove(answer);
    for (Program& peer : row.peers) programs.push_back(peer);
    measure(programs, row.runs);
    const Figures& ours = programs[0].best;
    for (std::size_t i = 1; i < programs.size(); ++i) {
      const Figures& peer = programs[i].best;
      std::printf(
          "| %s | %.1f MB | %.1f MB | %s | %.0f MB (%.1fx) | %s | %s | %.0f MB | %.2fx (%.2fx) | "
          "%s |\n",
          i == 1 ? row.work.c_str() : "", mb(input), mb(answer_bytes), seconds_text(ours).c_str(),
          mb(ours.peak_bytes), static_cast<double>(ours.peak_bytes) / static_cast<double>(input),
          programs[i].name.c_str(), seconds_text(peer).c_str(), mb(peer.peak_bytes),
          ours.wall / peer.wall, ours.seconds / peer.seconds, i == 1 ? row.goal.c_str() : "");
      std::fflush(stdout);
    }
  }
  fs::remove_all(folder);
  return 0;
}
