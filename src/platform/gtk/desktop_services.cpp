/*
 * Shows native choosers and message boxes, hands addresses to the desktop, starts the program
 * again and runs update checks and installs. Dialog work is passed to the main loop through
 * await_on_main and answered later, when the response handler calls the settle function it was
 * given. The launch recorded at start supplies both the file an update replaces and the command a
 * restart runs. An update takes two calls: check_update stores the release under a number, and
 * download_and_install finds it by that number, with updates_mutex_ guarding the table.
 */
#include "platform/gtk/desktop_services.hpp"

#include <unistd.h>

#include <filesystem>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/reveal.hpp"
#include "platform/gtk/signal_connect.hpp"
#include "support/program_modules.hpp"

namespace doroze::gtk {
namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // An extension comes without its dot: "png" becomes "*.png". A lone "*" is passed as it is,
      // since "*.*" would leave out names that have no dot. The joined string is a temporary that
      // lives until the call returns, and GTK copies the pattern.
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

using Chosen = std::optional<std::vector<std::string>>;

// A chooser on screen: our reference to it and what settles the answer, until the user answers.
struct ChooserRun {
  // GTK does not keep a native chooser alive on its own, so this reference is what holds it on
  // screen. It also makes a cycle, as the chooser's handler owns this run; on_chooser_response
  // breaks it by moving the reference out.
  GRef<GtkFileChooserNative> chooser;
  std::function<void(Chosen)> settle;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, ChooserRun* owned) {
  auto& run = *owned;
  Chosen chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> paths;
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = files; it != nullptr; it = it->next) {
      paths.emplace_back(static_cast<const char*>(it->data));
    }
    g_slist_free_full(files, g_free);
    // Set only on acceptance, so cancelling leaves `chosen` without a value, which differs from an
    // empty list.
    chosen = std::move(paths);
  }
  run.settle(std::move(chosen));
  // The chooser goes once this emission is over; the run goes with the chooser's handlers.
  drop_after_this_turn(std::move(run.chooser));
}

// Shows a native file chooser and settles with the chosen paths (nothing when cancelled).
void run_chooser(GRef<GtkFileChooserNative> chooser, std::function<void(Chosen)> settle) {
  GtkFileChooserNative* shown = chooser.get();
  auto run = std::make_unique<ChooserRun>(ChooserRun{std::move(chooser), std::move(settle)});
  connect_for_life(shown, "response", on_chooser_response, std::move(run));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(shown), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(shown));
}

using Settle = std::function<void(bool)>;

// Any other response, such as closing the window, counts as false. Destroying the dialog ends its
// handlers and `settle` with them, so the answer has to be given first.
void on_message_response(GtkDialog* dialog, gint response, Settle* settle) {
  (*settle)(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

ProgramLaunch read_program_launch(int argc, char** argv) {
  ProgramLaunch launch;
  if (auto program = running_program_path(); program) launch.executable = std::move(*program);
  // For argc 3 this copies argv[1] and argv[2]; the check also keeps the range from running
  // backwards when argc is 0.
  if (argc > 1) launch.arguments.assign(argv + 1, argv + argc);
  return launch;
}

DesktopServices::DesktopServices(const AppContext& context, ProgramLaunch launch)
    : context_(context), launch_(std::move(launch)) {}

// Held weakly: once the window is gone `parent_` reads as null, and later dialogs open without a
// parent.
void DesktopServices::set_parent(GtkWindow* parent) { parent_.reset(parent); }

Result<std::optional<std::vector<std::string>>> DesktopServices::open_dialog(
    const OpenDialogOptions& options) {
  return await_on_main<Chosen>([this, options](std::function<void(Chosen)> settle) {
    auto chooser = GRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        options.title.empty() ? nullptr : options.title.c_str(), parent_,
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr));
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_select_multiple(fc, options.multiple);
    if (!options.default_path.empty()) {
      gtk_file_chooser_set_current_folder(fc, options.default_path.c_str());
    }
    add_filters(fc, options.filters);
    run_chooser(std::move(chooser), std::move(settle));
  });
}

Result<std::optional<std::string>> DesktopServices::save_dialog(const SaveDialogOptions& options) {
  auto chosen = await_on_main<Chosen>([this, options](std::function<void(Chosen)> settle) {
    auto chooser = GRef<GtkFileChooserNative>::adopt(
        gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                    parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!options.default_path.empty()) {
      // The proposal is split into folder and name: "/home/a/notes.md" gives "/home/a" and
      // "notes.md". A bare "notes.md" sets only the name, and "/home/a/" only the folder.
      const std::filesystem::path proposed(options.default_path);
      if (proposed.has_parent_path()) {
        gtk_file_chooser_set_current_folder(fc, proposed.parent_path().c_str());
      }
      if (proposed.has_filename()) {
        gtk_file_chooser_set_current_name(fc, proposed.filename().c_str());
      }
    }
    add_filters(fc, options.filters);
    run_chooser(std::move(chooser), std::move(settle));
  });
  if (!chosen || chosen->empty()) return std::optional<std::string>();
  return std::optional<std::string>(chosen->front());
}

Result<bool> DesktopServices::message_dialog(std::string_view kind,
                                             const MessageDialogOptions& options) {
  const std::string message = options.message;
  const std::string title = options.title.value_or(std::string(context_.identity.product_name));
  const std::string level = options.kind.value_or("info");
  const std::string ok_label = options.ok_label.value_or("");
  const std::string cancel_label = options.cancel_label.value_or("");
  const std::string which(kind);
  return await_on_main<bool>([=, this](std::function<void(bool)> settle) {
    // A warning or error level wins over the kind of dialog: "ask" with "error" shows the error
    // type, while "ask" with no level falls to "info" and so to the question type.
    const GtkMessageType type = level == "warning"   ? GTK_MESSAGE_WARNING
                                : level == "error"   ? GTK_MESSAGE_ERROR
                                : which == "message" ? GTK_MESSAGE_INFO
                                                     : GTK_MESSAGE_QUESTION;
    // The message is an argument to "%s", so a text such as "100%" is shown as written and not
    // read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE,
                                               "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // The response ids carry the answer, so a caller's own label does not change it:
    // on_message_response takes YES and OK as true. Kinds other than "ask" and "confirm" get a
    // single OK button.
    if (which == "ask") {
      gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.empty() ? "_No" : cancel_label.c_str(),
                            GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? "_Yes" : ok_label.c_str(),
                            GTK_RESPONSE_YES);
    } else if (which == "confirm") {
      gtk_dialog_add_button(GTK_DIALOG(dialog),
                            cancel_label.empty() ? "_Cancel" : cancel_label.c_str(),
                            GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? "_OK" : ok_label.c_str(),
                            GTK_RESPONSE_OK);
    } else {
      gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? "_OK" : ok_label.c_str(),
                            GTK_RESPONSE_OK);
    }
    // The settlement lives as long as the dialog's handler.
    connect_for_life(dialog, "response", on_message_response,
                     std::make_unique<Settle>(std::move(settle)));
    gtk_widget_show(dialog);
  });
}

Result<void> DesktopServices::open_url(const std::string& url) {
  return run_on_main([&url]() -> Result<void> {
    GError* raw = nullptr;
    // GIO hands the address to the default handler; no shell is involved.
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw);
    const GErrorPtr error(raw);
    if (!launched) return fail(error ? error->message : "cannot open the address");
    return {};
  });
}

Result<void> DesktopServices::reveal(const std::string& path) {
  return reveal_in_file_manager(path);
}

Result<void> DesktopServices::restart() {
  if (launch_.executable.empty()) return fail("cannot find the program's executable");
  return run_on_main([this]() -> Result<void> {
    // The pointers lead into launch_, which is const, so its strings stay in place during the
    // call. The array must end in null: with one argument it holds path, argument, null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch_.executable.c_str()));
    for (const std::string& argument : launch_.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    GError* raw = nullptr;
    const bool spawned = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr,
                                       nullptr, nullptr, &raw);
    const GErrorPtr error(raw);
    if (!spawned) return fail(error ? error->message : "cannot start the program");
    // Reached only once the new process has started, so a failed start leaves this one running.
    // Leaving the loop lets run_application stop the background services and end the process.
    gtk_main_quit();
    return {};
  });
}

UpdaterConfig DesktopServices::updater_config() const {
  UpdaterConfig config;
  config.endpoints = {std::string(context_.updater.endpoint)};
  config.pubkey = std::string(context_.updater.pubkey);
  config.current_version = std::string(context_.identity.version);
  config.target = updater_target();
  config.arch = updater_arch();
  config.executable = launch_.executable;
  return config;
}

Result<std::optional<UpdateOffer>> DesktopServices::check_update() {
  // The check runs before the lock is taken, so a slow answer does not hold up an install looking
  // for its offer.
  auto release = check_for_update(updater_config());
  if (!release) return fail(release.error());
  if (!*release) return std::optional<UpdateOffer>();
  std::lock_guard lock(updates_mutex_);
  // Numbers start at 1 and entries stay in the table, so an earlier offer can still be installed
  // after a newer check. The offer is filled before the release is moved away, as the move may
  // empty its strings.
  const std::uint32_t id = next_offer_++;
  UpdateOffer offer{id, (*release)->version, (*release)->current_version, (*release)->date,
                    (*release)->body};
  offers_[id] = std::move(**release);
  return std::optional<UpdateOffer>(offer);
}

Result<void> DesktopServices::download_and_install(std::uint32_t offer_id) {
  UpdateRelease release;
  {
    std::lock_guard lock(updates_mutex_);
    const auto it = offers_.find(offer_id);
    if (it == offers_.end()) return fail("no such pending update");
    // Copied so that the lock is dropped before the download begins; the entry remains for another
    // attempt if that fails.
    release = it->second;
  }
  // Qualified because the plain name would find this member function, not the namespace's.
  return ::doroze::download_and_install(updater_config(), release);
}

}  // namespace doroze::gtk
