/*
 * Checks the two commands that hand documents to the page: open_file, which reads a path, picks a
 * format by extension and answers the parsed data as JSON, and open_welcome, which creates two
 * documents in the library folder below the home folder and answers the first of them. The fixture
 * gives each test its own home and a format registry. Expected answers are fixed texts or come
 * from parsing the same content directly in the test. The last test uses no fixture and starts a
 * separate program, because it limits the memory of a whole process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "bench_documents.hpp"
#include "formats/registry.hpp"
#include "formats/welcome_docs.hpp"
#include "helpers/command_harness.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class FilesCommands : public ::testing::Test {
 protected:
  FilesCommands() {
    harness_.managed().registry = std::make_shared<const FormatRegistry>(new_format_registry());
  }

  testing::Answer open(const fs::path& path) {
    return harness_.call("open_file", {{"path", path.string()}});
  }
  fs::path library() const { return home_.path() / "Documents" / "Raridar"; }

  testing::ScopedHome home_;
  testing::CommandHarness harness_;
};

TEST_F(FilesCommands, OpenFileRefusesWhatIsNotARegularFileAtOnce) {
  TempDir dir;
  fs::create_directories(dir.path() / "folder.md");
  const fs::path fifo = dir.path() / "pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // A blocking open of a pipe without a writer would hang, and /dev/zero has no end, so both are
  // refused by kind. The missing file with the extension xyz gives the read error, so reading
  // comes before format detection. The length 15 is 11 characters, the NUL and 3 more; without it
  // the string would end at the NUL.
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir.path(), "Failed to read file: Is a directory (os error 21)"},
      {dir.path() / "folder.md", "Failed to read file: Is a directory (os error 21)"},
      {dir.path() / "missing.md", "Failed to read file: No such file or directory (os error 2)"},
      {dir.path() / "missing.xyz", "Failed to read file: No such file or directory (os error 2)"},
      {"", "Failed to read file: No such file or directory (os error 2)"},
      {fifo, "Failed to read file: not a regular file"},
      {"/dev/zero", "Failed to read file: not a regular file"},
      // The system would read the path cut short at the NUL.
      {std::string("/etc/passwd\0.md", 15), "Failed to read file: Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    auto answer = open(c.path);
    EXPECT_FALSE(answer.ok) << c.path;
    EXPECT_EQ(answer.error(), c.error) << c.path;
  }
}

TEST_F(FilesCommands, OpenFileDetectsByExtensionAfterReading) {
  TempDir dir;
  // Makefile has no extension, .env is all name, the one after notes is empty, and JPG is a real
  // one that no format claims. Case does not matter, as MD and JSON below show.
  for (const char* name : {"Makefile", ".env", "notes.", "photo.JPG"}) {
    EXPECT_EQ(open(dir.write(name, "x")).error(), "unsupported format") << name;
  }
  auto markdown = open(dir.write("README.MD", "# Hi\n"));
  ASSERT_TRUE(markdown.ok) << markdown.value;
  EXPECT_EQ(markdown.value["format"], "Markdown");

  auto json = open(dir.write("data.JSON", "{\"b\":1,\"a\":[true]}"));
  ASSERT_TRUE(json.ok) << json.value;
  EXPECT_EQ(json.value["format"], "Json");
  EXPECT_EQ(json.value["data"]["size_bytes"], 18);

  auto text = open(dir.write("empty.txt", ""));
  ASSERT_TRUE(text.ok) << text.value;
  EXPECT_EQ(text.value["format"], "Plaintext");

  EXPECT_EQ(open(dir.write("bad.txt", "ok\xff")).error().rfind("encoding error: ", 0), 0u);
}

// The answers for the benchmark's documents, smaller, are byte for byte the JSON library's text
// of the parse of the whole file: mapping the file and writing the answer in the rendered
// text's own buffer change nothing the page receives, and nothing on disk.
TEST_F(FilesCommands, AnswersOfTheBenchmarkDocumentsAreUnchanged) {
  TempDir dir;
  std::string csv;
  bench::csv_document(3 << 20, [&](std::string_view piece) { csv += piece; });
  const std::string notes = bench::markdown_document(2 << 20, 42);
  const std::pair<std::string, std::string> documents[] = {
      {"notes.md", notes},
      {"short.md", bench::markdown_document(100 << 10, 7)},  // read, not mapped
      {"notes.txt", notes},
      {"table.csv", csv},
      {"dump.json", bench::json_document(2 << 20)},
  };
  const FormatRegistry registry = new_format_registry();
  for (const auto& [name, content] : documents) {
    // The expected text is built from the content in memory, without the file, so it does not
    // depend on how the command reads. The replace handler makes dump write a replacement
    // character for invalid UTF-8, where the default would throw.
    auto parsed = detect_format(registry, name)->parse(content, name);
    ASSERT_TRUE(parsed.ok()) << name;
    const std::string expected =
        to_json(std::move(*parsed)).dump(-1, ' ', false, Json::error_handler_t::replace);
    const fs::path file = dir.write(name, content);
    auto answer = open(file);
    ASSERT_TRUE(answer.ok) << name;
    // EXPECT_EQ would print both texts on a mismatch, megabytes of them; this prints only their
    // sizes.
    EXPECT_TRUE(answer.text == expected)
        << name << ": " << answer.text.size() << " bytes, expected " << expected.size();
    // The parse marks the text it reads in its own copy, never in the file.
    EXPECT_TRUE(testing::read_file(file) == content) << name;
  }
}

// A CSV file is read in pieces and never held whole, yet answers as the parse of all of it: a
// fault in its last bytes, far past the rows kept, fails it as it would the whole text.
TEST_F(FilesCommands, OpenFileChecksEveryByteOfACsvFileReadInPieces) {
  TempDir dir;
  std::string csv;
  bench::csv_document(3 << 20, [&](std::string_view piece) { csv += piece; });
  const FormatRegistry registry = new_format_registry();
  // C3 needs a continuation byte and gets a bracket, F0 9F begins a four-byte sequence that the
  // end of the file cuts off, and FF can start nothing. The first two come after all the rows, so
  // the reader may not stop checking once it has enough of them.
  for (const std::string& content : {csv + "\xC3(", csv + "\xF0\x9F", "h\xFF\n" + csv}) {
    const auto whole = detect_format(registry, "t.csv")->parse(content, "t.csv");
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(open(dir.write("t.csv", content)).error(), whole.error());
  }
}

TEST_F(FilesCommands, OpenWelcomeWritesBothDocumentsOnceAndNeverAgain) {
  auto first = harness_.call("open_welcome");
  ASSERT_TRUE(first.ok) << first.value;
  const fs::path welcome = library() / kWelcomeFileName;
  const fs::path help = library() / kHelpFileName;
  ASSERT_TRUE(first.value.is_array());
  ASSERT_EQ(first.value.size(), 2u);
  EXPECT_EQ(first.value[0], welcome.string());
  EXPECT_EQ(first.value[1]["format"], "Markdown");
  const Json& toc = first.value[1]["data"]["toc"];
  ASSERT_FALSE(toc.empty());
  EXPECT_EQ(toc[0]["level"], 1);
  EXPECT_EQ(toc[0]["text"], "Welcome to Doroze");
  EXPECT_EQ(testing::read_file(welcome), welcome_document_text());
  EXPECT_EQ(testing::read_file(help), help_guide_text());

  // Edited or emptied documents are the user's: never rewritten.
  { std::ofstream(welcome, std::ios::trunc) << "# Mine\n"; }
  { std::ofstream(help, std::ios::trunc); }
  // Only a missing name leads to a write. The emptied guide stays empty, because existence counts
  // and not content.
  auto edited = harness_.call("open_welcome");
  ASSERT_TRUE(edited.ok);
  EXPECT_EQ(edited.value[1]["data"]["toc"][0]["text"], "Mine");
  EXPECT_EQ(testing::read_file(welcome), "# Mine\n");
  EXPECT_EQ(testing::read_file(help), "");

  // Only what is missing comes back.
  fs::remove(help);
  ASSERT_TRUE(harness_.call("open_welcome").ok);
  EXPECT_EQ(testing::read_file(welcome), "# Mine\n");
  EXPECT_EQ(testing::read_file(help), help_guide_text());
}

TEST_F(FilesCommands, WelcomeDocumentsAreFixedCrlfTexts) {
  const std::string& welcome = welcome_document_text();
  // An edit of the welcome text has to update these two numbers, and the carriage returns count
  // towards the size.
  EXPECT_EQ(welcome.size(), 1616u);
  EXPECT_EQ(std::count(welcome.begin(), welcome.end(), '\n'), 29);
  for (const std::string* text : {&welcome, &help_guide_text()}) {
    EXPECT_EQ(text->substr(text->size() - 2), "\r\n");
    for (std::size_t at = text->find('\n'); at != std::string::npos;
         at = text->find('\n', at + 1)) {
      ASSERT_EQ((*text)[at - 1], '\r');
    }
  }
  EXPECT_EQ(welcome.rfind("# Welcome to Doroze\r\n", 0), 0u);
  EXPECT_EQ(help_guide_text().rfind("# Doroze Help Guide\r\n", 0), 0u);
}

TEST_F(FilesCommands, OpenWelcomeNeverWritesThroughWhatHoldsTheName) {
  TempDir elsewhere;
  fs::create_directories(library());
  const fs::path target = elsewhere.path() / "planted.md";
  // The link points to a file that does not exist. A create that followed it would make planted.md
  // outside the library. Instead the name counts as taken, and the read that comes next goes
  // through the link and finds nothing, hence error 2.
  fs::create_symlink(target, library() / kWelcomeFileName);
  fs::create_directories(library() / kHelpFileName);

  auto answer = harness_.call("open_welcome");
  EXPECT_EQ(answer.error(), "Failed to read welcome doc: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_directory(library() / kHelpFileName));

  fs::remove(library() / kWelcomeFileName);
  fs::create_directories(library() / kWelcomeFileName);
  EXPECT_EQ(harness_.call("open_welcome").error(),
            "Failed to read welcome doc: Is a directory (os error 21)");
}

TEST_F(FilesCommands, OpenWelcomeWhereTheFolderIsAFile) {
  fs::create_directories(library().parent_path());
  { std::ofstream(library()) << "not a folder"; }
  auto answer = harness_.call("open_welcome");
  EXPECT_EQ(answer.error().rfind("Failed to create Raridar dir: ", 0), 0u) << answer.value;
  EXPECT_EQ(testing::read_file(library()), "not a folder");
}

TEST_F(FilesCommands, ConcurrentOpenWelcomeCallsWriteEachDocumentOnce) {
  std::vector<std::future<testing::Answer>> calls;
  for (int i = 0; i < 8; ++i) {
    // The async policy gives each call its own thread. With the default policy the library could
    // put the calls off until get() and run them one after another.
    calls.push_back(std::async(std::launch::async, [&] { return harness_.call("open_welcome"); }));
  }
  for (auto& call : calls) {
    auto answer = call.get();
    EXPECT_TRUE(answer.ok) << answer.value;
  }
  EXPECT_EQ(testing::read_file(library() / kWelcomeFileName), welcome_document_text());
  EXPECT_EQ(testing::read_file(library() / kHelpFileName), help_guide_text());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(library())) ++entries;
  EXPECT_EQ(entries, 2u);  // no temporary file left behind
}

// A file another process keeps appending to is read up to the size it had when it was opened,
// so the read ends.
TEST_F(FilesCommands, AGrowingFileIsReadUpToItsSizeAtOpening) {
  TempDir dir;
  const fs::path path = dir.write("growing.txt", std::string(1 << 20, 'x'));
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    const std::string chunk(1 << 16, 'y');
    while (!stop) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())).flush();
  });
  auto answer = open(path);
  // The writer has to be stopped and joined before the first ASSERT: a failed one returns from the
  // test, and destroying a thread that is still joinable ends the whole process.
  stop = true;
  writer.join();
  ASSERT_TRUE(answer.ok) << answer.error();
  // The letters x and y need no escaping in JSON, so the answer holds one byte for each byte read:
  // at least the first 1 MiB, and less than the final file size plus 4096 bytes of room for the
  // fields around the text.
  EXPECT_GE(answer.text.size(), std::size_t{1} << 20);
  EXPECT_LT(answer.text.size(), fs::file_size(path) + 4096);
}

// Documents whose answer is many times their size, opened by a process with little memory: the
// call answers an error (or its answer), and the process ends normally, never by an abort.
TEST(OpenFileMemory, AnAnswerThatCannotBeBuiltIsAnError) {
  TempDir dir;
  const std::string invoke = std::string(DOROZE_BINARY_DIR) + "/doroze-invoke";
  // Each separator costs one byte but makes one more cell: 20 MiB of tabs split a single line into
  // 20,971,521 empty ones. The INI text is 10,000,000 lines of two bytes.
  const std::pair<const char*, std::string> documents[] = {
      {"tabs.tsv", std::string(20 << 20, '\t')},
      {"commas.csv", std::string(20 << 20, ',')},
      {"equals.ini",
       [] {
         std::string lines;
         lines.reserve(20'000'000);
         for (int i = 0; i < 10'000'000; ++i) lines += "=\n";
         return lines;
       }()},
  };
  for (const auto& [name, content] : documents) {
    const fs::path path = dir.write(name, content);
    // The shell counts this limit in KiB, so it is about 586 MiB. It holds for that shell and the
    // program it starts, and leaves the test process alone.
    const auto r =
        testing::run_command("ulimit -v 600000; HOME='" + dir.path().string() + "' " + invoke +
                             " open_file '{\"path\":\"" + path.string() + "\"}' >/dev/null");
    // An abort would end with a status other than 0 and 1. Status 1 alone is not enough either:
    // the message must name the lack of memory, so another error cannot pass for it.
    ASSERT_TRUE(r.status == 0 || r.status == 1) << name << ": status " << r.status << " " << r.err;
    if (r.status == 1) {
      EXPECT_EQ(r.err, "command open_file failed: out of memory\n") << name;
    }
  }
}

}  // namespace
}  // namespace doroze
