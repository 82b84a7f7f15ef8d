/*
 * Runs the reveal feature against both ways of showing a file. The first test starts a private bus
 * daemon, serves a recording file manager on a thread of its own and points the session bus
 * variable there, so a reveal made in this process ends up in shown(). The second runs the invoke
 * binary as a child whose home folder offers one folder handler, a script that writes down its
 * arguments. Server thread and test share their state under one mutex. The last test checks the
 * fixed answers of two export commands.
 */
#include "platform/gtk/reveal.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kInvoke = std::string(DOROZE_BINARY_DIR) + "/doroze-invoke";

// A private session bus with a stand-in file manager that records what it is asked to show.
class FakeFileManager {
 public:
  // The daemon detaches itself, so its process id is read from what the command prints. The
  // constructor then blocks until serve() has reported success or failure, for 20 seconds at most;
  // the caller learns the outcome from ready().
  FakeFileManager() {
    const std::string socket = (dir_.path() / "bus").string();
    address_ = "unix:path=" + socket;
    const std::string command = "dbus-daemon --session --fork --print-pid --address=" + address_;
    if (FILE* out = ::popen(command.c_str(), "r")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
      ::pclose(out);
    }
    // Without a daemon no thread is started: state_ stays Starting, ready() answers false, and the
    // destructor skips both the join and the kill.
    if (pid_ <= 0) return;
    service_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return state_ != State::Starting; });
  }

  ~FakeFileManager() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // Comes after the flag is set. A wakeup that finds the loop not blocked makes its next
    // iteration return at once, so the stop is noticed either way.
    if (context_) g_main_context_wakeup(context_);
    if (service_.joinable()) service_.join();
    // Comes after the join, because the thread closes its bus connection before it ends. The check
    // on pid_ matters: kill with 0 would signal the test's own process group.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }

  bool ready() {
    std::lock_guard lock(mutex_);
    return state_ == State::Ready;
  }
  const std::string& address() const { return address_; }

  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  enum class State { Starting, Ready, Failed };

  // Runs on the service thread, from the loop in serve(), hence the lock around shown_.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self_ptr) {
    auto* self = static_cast<FakeFileManager*>(self_ptr);
    if (std::string(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      // The iterator is allocated by this call and must be freed; the strings are borrowed from
      // the parameters, so shown_ takes copies.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      std::lock_guard lock(self->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri)) self->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    // The reply goes out after the URIs are stored, so a caller that waits for it finds them in
    // shown().
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls in the context that is the thread's default when the object is
    // registered, so this must come before the registration for the loop below to run on_call.
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = nullptr;
    // The daemon may not accept connections yet: up to 100 tries with 50 ms between them, about 5
    // seconds of sleep, well inside the constructor's 20.
    for (int attempt = 0; attempt < 100 && !bus; ++attempt) {
      bus = g_dbus_connection_new_for_address_sync(
          address_.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      if (!bus) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool ok = false;
    GDBusNodeInfo* node = nullptr;
    if (bus) {
      node = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.FileManager1'>"
          "<method name='ShowItems'><arg type='as' direction='in'/>"
          "<arg type='s' direction='in'/></method></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      // Registered before the name is requested, so whoever finds the name on the bus finds the
      // object behind it too.
      ok = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                             node->interfaces[0], &vtable, this, nullptr,
                                             nullptr) != 0;
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
      ok = ok && owned;
      if (owned) g_variant_unref(owned);
    }
    {
      // A failure is published as well, which ends the constructor's wait at once. The loop below
      // runs in both cases until stopping_ is set.
      std::lock_guard lock(mutex_);
      context_ = context;
      state_ = ok ? State::Ready : State::Failed;
    }
    changed_.notify_all();
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
      }
      // Blocks until a call or a wakeup arrives. The mutex must not be held here: on_call takes it
      // on this same thread and would deadlock.
      g_main_context_iteration(context, TRUE);
    }
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (node) g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    // Left alive: the destructor may still wake it.
  }

  TempDir dir_;
  std::string address_;
  int pid_ = 0;
  // Joined in the destructor's body: members are destroyed in reverse order, so the mutex and
  // shown_, which the thread uses, would otherwise go before it.
  std::thread service_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Starting;
  bool stopping_ = false;
  GMainContext* context_ = nullptr;
  std::vector<std::string> shown_;
};

// Sets an environment variable for a scope and then restores it, telling a variable that was unset
// from one that was empty. The name is kept as a pointer, so it must outlive the object, as a
// literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_)
      ::setenv(name_, saved_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(Reveal, AsksTheFileManagerOverDBusWithTheFileUri) {
  FakeFileManager manager;
  ASSERT_TRUE(manager.ready()) << "private session bus did not start";
  // Declared after the manager, so the old address is back before the private bus goes away.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", manager.address());

  // Existing or not, the file is shown; a space travels percent-encoded in the URI.
  for (const char* path : {"/tmp/My notes/plan #1.md", "/nowhere/missing.md"}) {
    EXPECT_TRUE(reveal_in_file_manager(path).ok()) << path;
  }
  // The # has to become %23, or the rest of the name would read as a URI fragment.
  EXPECT_EQ(manager.shown(), (std::vector<std::string>{"file:///tmp/My%20notes/plan%20%231.md",
                                                       "file:///nowhere/missing.md"}));
}

// Without a file manager on the bus the folder's default handler opens the parent folder. GIO
// reads the desktop's application lists once per process, so this runs in a child process.
TEST(Reveal, FallsBackToTheDefaultHandlerOfTheFolder) {
  TempDir home;
  const fs::path record = home.path() / "opened.txt";
  // Prints one argument per line, so the record also shows whether a path with a space was split.
  const fs::path script = home.write(
      "bin/open-folder", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  home.write("data/applications/folders.desktop",
             "[Desktop Entry]\nType=Application\nName=Folders\nExec=" + script.string() +
                 " %u\nMimeType=inode/directory;\n");
  home.write("config/mimeapps.list", "[Default Applications]\ninode/directory=folders.desktop\n");
  const fs::path document = home.write("docs/my file.md", "x");

  // The data directories point at a folder that does not exist, which hides the machine's own
  // applications, and the bus address leads nowhere, which forces the fallback.
  const std::string env = "env HOME='" + home.path().string() + "' XDG_CONFIG_HOME='" +
                          (home.path() / "config").string() + "' XDG_DATA_HOME='" +
                          (home.path() / "data").string() + "' XDG_DATA_DIRS='" +
                          (home.path() / "nodata").string() +
                          "' DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus ";
  auto r = testing::run_command(env + kInvoke + " reveal_in_finder '{\"path\":\"" +
                                document.string() + "\"}'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");

  bool opened = false;
  for (int i = 0; i < 400 && !opened; ++i) {
    // The handler may still be running when the command returns, so the test polls for up to 20
    // seconds. The shell creates the file before printf fills it, hence the size check.
    opened = fs::exists(record) && fs::file_size(record) > 0;
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(opened);
  // GIO hands a local folder to its handler as a path.
  EXPECT_EQ(testing::read_file(record), (home.path() / "docs").string() + "\n");

  // Only an existing folder, named by an absolute path, is handed to the handler: not a "parent"
  // that is a file (its handler would run it), not a folder missing, not a relative path.
  const fs::path script_file = home.write("docs/run.sh", "#!/bin/sh\n");
  for (const std::string& path : {(script_file / "x").string(), (home.path() / "gone/x").string(),
                                  std::string("docs/my file.md")}) {
    // Clears the earlier record, so that one found after the loop can only come from a refused
    // path.
    fs::remove(record);
    r = testing::run_command(env + kInvoke + " reveal_in_finder '{\"path\":\"" + path + "\"}'");
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.err.rfind("Failed to reveal in Explorer: ", 0), 0u) << r.err;
  }
  // A handler launched by mistake would write late, so it gets half a second before its absence is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(record));

  // Nothing opens folders at all: the command says so.
  fs::remove(home.path() / "config" / "mimeapps.list");
  // Both files have to go: the MimeType line of the entry alone could still offer it as a handler
  // for folders.
  fs::remove(home.path() / "data" / "applications" / "folders.desktop");
  r = testing::run_command(env + kInvoke + " reveal_in_finder '{\"path\":\"" + document.string() +
                           "\"}'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Failed to reveal in Explorer: ", 0), 0u) << r.err;
}

// An empty path and a plausible one get the same answer, so the text does not depend on the
// argument.
TEST(UnfinishedExports, AlwaysAnswerTheirFixedTexts) {
  TempDir home;
  for (const auto& [command, text] : {std::pair{"export_epub", "ePub export coming soon"},
                                      std::pair{"export_doroze", ".doroze export coming soon"}}) {
    for (const char* path : {"", "/tmp/a.md"}) {
      auto r = testing::run_command("HOME='" + home.path().string() + "' " + kInvoke + " " +
                                    command + " '{\"path\":\"" + path + "\"}'");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string(text) + "\n");
    }
  }
}

}  // namespace
}  // namespace doroze
