#pragma once
// The program's own commands, in declaration order: one struct per command. Its members are the
// command's wire arguments, each read by key (the lower-camel-case form of its declared name,
// a leading underscore dropped) with its codec before the body runs; beside them stand the
// command's name, doc text, the managed state it takes and its answer type. The dispatcher
// routes calls by this table and the front end's bindings are generated from it.

#include <any>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "bookmarks/model.hpp"
#include "config/claude_docs.hpp"
#include "config/config.hpp"
#include "feeds/records.hpp"
#include "formats/parsed_content.hpp"
#include "formats/registry.hpp"
#include "metadata/library.hpp"
#include "sidecar/model.hpp"
#include "support/codec.hpp"
#include "tree/scan.hpp"

namespace doroze {

enum class StateKey { Registry, Config, MetaStore, Manager, Window };

// The state's key as the "state not managed" text names it.
std::string_view state_key_name(StateKey key);

// The managed state a command takes, in the order it is looked up (after the arguments).
struct StateKeys {
  std::array<StateKey, 2> keys{};
  std::size_t count = 0;

  constexpr StateKeys() = default;
  constexpr StateKeys(std::initializer_list<StateKey> list) {
    for (const StateKey key : list) keys.at(count++) = key;
  }
  constexpr const StateKey* begin() const { return keys.data(); }
  constexpr const StateKey* end() const { return keys.data() + count; }
};

// A wire argument: its declared snake_case name and the member it is read into. An optional
// member may be left out or sent as null.
template <class C, class M>
struct ArgumentSchema {
  std::string_view declared;
  M C::*member;
};

template <class C, class M>
constexpr ArgumentSchema<C, M> argument(std::string_view declared, M C::*member) {
  return {declared, member};
}

namespace commands {

using S = StateKey;

struct OpenFile {
  static constexpr std::string_view name = "open_file";
  static constexpr std::string_view doc =
      "Open and parse a file, auto-detecting its format from the extension.";
  static constexpr StateKeys states{S::Registry};
  using Answer = ParsedContent;
  static constexpr auto arguments() { return std::tuple{argument("path", &OpenFile::path)}; }
  std::string path;
};

struct OpenWelcome {
  static constexpr std::string_view name = "open_welcome";
  static constexpr std::string_view doc =
      "Ensure the Raridar directory exists with the welcome doc.\n"
      "Returns the path to the Raridar directory and the welcome file.";
  static constexpr StateKeys states{S::Registry};
  using Answer = std::pair<std::string, ParsedContent>;
};

struct ScanDirectory {
  static constexpr std::string_view name = "scan_directory";
  static constexpr std::string_view doc =
      "Scan a directory and return a tree of viewable files.\n"
      "Respects per-directory and global format filtering from config.";
  static constexpr StateKeys states{S::Registry, S::Config};
  using Answer = std::vector<TreeNode>;
  static constexpr auto arguments() { return std::tuple{argument("path", &ScanDirectory::path)}; }
  std::string path;
};

struct GetSettings {
  static constexpr std::string_view name = "get_settings";
  static constexpr std::string_view doc = "Get the current application settings.";
  static constexpr StateKeys states{S::Config};
  using Answer = DorozeConfig;
};

struct UpdateSettings {
  static constexpr std::string_view name = "update_settings";
  static constexpr std::string_view doc = "Update application settings. Saves to disk immediately.";
  static constexpr StateKeys states{S::Config};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("new_config", &UpdateSettings::new_config)};
  }
  DorozeConfig new_config;
};

struct ListFormats {
  static constexpr std::string_view name = "list_formats";
  static constexpr std::string_view doc = "List all registered formats with their metadata.";
  static constexpr StateKeys states{S::Registry};
  using Answer = std::vector<FormatInfo>;
};

struct SetVibrancy {
  static constexpr std::string_view name = "set_vibrancy";
  static constexpr std::string_view doc =
      "Toggle native window vibrancy (macOS only, no-op on other platforms).";
  static constexpr StateKeys states{S::Window};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("enabled", &SetVibrancy::enabled)};
  }
  bool enabled = false;
};

struct SetWindowTheme {
  static constexpr std::string_view name = "set_window_theme";
  static constexpr std::string_view doc =
      "Set the window theme (light/dark) to match the active theme.";
  static constexpr StateKeys states{S::Window};
  using Answer = Unit;
  static constexpr auto arguments() { return std::tuple{argument("mode", &SetWindowTheme::mode)}; }
  std::string mode;
};

struct DetectClaudeDocs {
  static constexpr std::string_view name = "detect_claude_docs";
  static constexpr std::string_view doc =
      "Detect Claude Code docs (~/.claude) and return paths + counts for readable content.";
  using Answer = ClaudeDocsInfo;
};

struct GetFileMetadata {
  static constexpr std::string_view name = "get_file_metadata";
  static constexpr std::string_view doc =
      "Get combined metadata for a file (system + Doroze-specific).";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = FileMetadata;
  static constexpr auto arguments() { return std::tuple{argument("path", &GetFileMetadata::path)}; }
  std::string path;
};

struct RecordFileOpen {
  static constexpr std::string_view name = "record_file_open";
  static constexpr std::string_view doc =
      "Record that a file was opened (updates open count and last_opened).";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = Unit;
  static constexpr auto arguments() { return std::tuple{argument("path", &RecordFileOpen::path)}; }
  std::string path;
};

struct GetSidecar {
  static constexpr std::string_view name = "get_sidecar";
  static constexpr std::string_view doc = "Get sidecar data for a file.";
  using Answer = std::optional<Sidecar>;
  static constexpr auto arguments() { return std::tuple{argument("path", &GetSidecar::path)}; }
  std::string path;
};

struct SaveSidecar {
  static constexpr std::string_view name = "save_sidecar";
  static constexpr std::string_view doc = "Save sidecar data for a file.";
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("path", &SaveSidecar::path),
                      argument("sidecar", &SaveSidecar::sidecar)};
  }
  std::string path;
  Sidecar sidecar;
};

struct GetRecentFiles {
  static constexpr std::string_view name = "get_recent_files";
  static constexpr std::string_view doc = "Get recently opened files for the Library view.";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = std::vector<LibraryEntry>;
  static constexpr auto arguments() {
    return std::tuple{argument("limit", &GetRecentFiles::limit)};
  }
  std::uint32_t limit = 0;
};

struct GetPinnedFiles {
  static constexpr std::string_view name = "get_pinned_files";
  static constexpr std::string_view doc = "Get pinned files for the Library view.";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = std::vector<LibraryEntry>;
};

struct TogglePin {
  static constexpr std::string_view name = "toggle_pin";
  static constexpr std::string_view doc = "Toggle pin state for a file.";
  static constexpr StateKeys states{S::MetaStore};
  using Answer = bool;
  static constexpr auto arguments() { return std::tuple{argument("path", &TogglePin::path)}; }
  std::string path;
};

struct RevealInFinder {
  static constexpr std::string_view name = "reveal_in_finder";
  static constexpr std::string_view doc = "Reveal a file in the system file manager.";
  using Answer = Unit;
  static constexpr auto arguments() { return std::tuple{argument("path", &RevealInFinder::path)}; }
  std::string path;
};

struct ExportHtml {
  static constexpr std::string_view name = "export_html";
  static constexpr std::string_view doc =
      "Export a markdown file as a standalone styled HTML document.\n"
      "Accepts an optional theme JSON string (the app's active theme colors)\n"
      "to produce output that matches the in-app reading experience.\n"
      "Returns the HTML content as a string. The frontend handles saving via dialog.";
  using Answer = std::string;
  static constexpr auto arguments() {
    return std::tuple{argument("path", &ExportHtml::path),
                      argument("theme_json", &ExportHtml::theme_json)};
  }
  std::string path;
  std::optional<std::string> theme_json;
};

struct PrintDocument {
  static constexpr std::string_view name = "print_document";
  static constexpr std::string_view doc =
      "Print a document by generating HTML (frontend will use window.print or webview print).";
  using Answer = std::string;
  static constexpr auto arguments() {
    return std::tuple{argument("path", &PrintDocument::path),
                      argument("theme_json", &PrintDocument::theme_json)};
  }
  std::string path;
  std::optional<std::string> theme_json;
};

struct ExportEpub {
  static constexpr std::string_view name = "export_epub";
  static constexpr std::string_view doc = "Export as ePub (stub).";
  using Answer = std::string;
  static constexpr auto arguments() { return std::tuple{argument("_path", &ExportEpub::path)}; }
  std::string path;
};

struct ExportDoroze {
  static constexpr std::string_view name = "export_doroze";
  static constexpr std::string_view doc = "Export as .doroze bundle (stub).";
  using Answer = std::string;
  static constexpr auto arguments() { return std::tuple{argument("_path", &ExportDoroze::path)}; }
  std::string path;
};

// The feed commands: table rows only until the feeds subsystem gives them bodies.

struct InspectUrl {
  static constexpr std::string_view name = "inspect_url";
  static constexpr StateKeys states{S::Manager};
  using Answer = UrlInspection;
  static constexpr auto arguments() { return std::tuple{argument("url", &InspectUrl::url)}; }
  std::string url;
};

struct SubscribeFeed {
  static constexpr std::string_view name = "subscribe_feed";
  static constexpr StateKeys states{S::Manager};
  using Answer = FeedInfo;
  static constexpr auto arguments() {
    return std::tuple{argument("url", &SubscribeFeed::url),
                      argument("count", &SubscribeFeed::count)};
  }
  std::string url;
  std::optional<std::uint32_t> count;
};

struct UnsubscribeFeed {
  static constexpr std::string_view name = "unsubscribe_feed";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &UnsubscribeFeed::feed_id)};
  }
  std::string feed_id;
};

struct ListFeeds {
  static constexpr std::string_view name = "list_feeds";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<FeedInfo>;
};

struct GetFeedEntries {
  static constexpr std::string_view name = "get_feed_entries";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<EntryInfo>;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &GetFeedEntries::feed_id)};
  }
  std::string feed_id;
};

struct RefreshFeed {
  static constexpr std::string_view name = "refresh_feed";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<EntryInfo>;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &RefreshFeed::feed_id)};
  }
  std::string feed_id;
};

struct RefreshAllFeeds {
  static constexpr std::string_view name = "refresh_all_feeds";
  static constexpr StateKeys states{S::Manager};
  using Answer = FeedRefreshResult;
};

struct MarkEntryRead {
  static constexpr std::string_view name = "mark_entry_read";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("entry_id", &MarkEntryRead::entry_id)};
  }
  std::string entry_id;
};

struct MarkEntryStarred {
  static constexpr std::string_view name = "mark_entry_starred";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("entry_id", &MarkEntryStarred::entry_id)};
  }
  std::string entry_id;
};

struct MarkFeedAllRead {
  static constexpr std::string_view name = "mark_feed_all_read";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &MarkFeedAllRead::feed_id)};
  }
  std::string feed_id;
};

struct GetUnreadCounts {
  static constexpr std::string_view name = "get_unread_counts";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::map<std::string, std::uint32_t>;
};

struct SavePage {
  static constexpr std::string_view name = "save_page";
  static constexpr StateKeys states{S::Manager};
  using Answer = EntryInfo;
  static constexpr auto arguments() { return std::tuple{argument("url", &SavePage::url)}; }
  std::string url;
};

struct GetFeedDefaults {
  static constexpr std::string_view name = "get_feed_defaults";
  static constexpr StateKeys states{S::Manager};
  using Answer = FeedDefaults;
};

struct UpdateFeedDefaults {
  static constexpr std::string_view name = "update_feed_defaults";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{
        argument("refresh_interval_minutes", &UpdateFeedDefaults::refresh_interval_minutes),
        argument("retention", &UpdateFeedDefaults::retention)};
  }
  std::uint32_t refresh_interval_minutes = 0;
  std::uint32_t retention = 0;
};

struct UpdateFeedRetention {
  static constexpr std::string_view name = "update_feed_retention";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &UpdateFeedRetention::feed_id),
                      argument("retention", &UpdateFeedRetention::retention)};
  }
  std::string feed_id;
  std::uint32_t retention = 0;
};

struct ReloadArticle {
  static constexpr std::string_view name = "reload_article";
  static constexpr std::string_view doc =
      "Re-fetch and re-extract a single article from its source URL.\n"
      "Deletes the old article directory and re-creates it.";
  static constexpr StateKeys states{S::Manager};
  using Answer = EntryInfo;
  static constexpr auto arguments() {
    return std::tuple{argument("article_path", &ReloadArticle::article_path)};
  }
  std::string article_path;
};

struct ListSavedSites {
  static constexpr std::string_view name = "list_saved_sites";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<SavedSite>;
};

struct GetSavedArticles {
  static constexpr std::string_view name = "get_saved_articles";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<EntryInfo>;
  static constexpr auto arguments() {
    return std::tuple{argument("site_id", &GetSavedArticles::site_id)};
  }
  std::string site_id;
};

struct DeleteSavedArticle {
  static constexpr std::string_view name = "delete_saved_article";
  static constexpr std::string_view doc =
      "Delete a saved article by its entry ID (e.g. saved/example.com/my-article)";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("entry_id", &DeleteSavedArticle::entry_id)};
  }
  std::string entry_id;
};

struct DetectBrowsers {
  static constexpr std::string_view name = "detect_browsers";
  using Answer = std::vector<DetectedBrowser>;
};

struct GetBookmarks {
  static constexpr std::string_view name = "get_bookmarks";
  using Answer = std::vector<BookmarkNode>;
  static constexpr auto arguments() {
    return std::tuple{argument("kind", &GetBookmarks::kind), argument("path", &GetBookmarks::path)};
  }
  BrowserKind kind = BrowserKind::Chrome;
  std::string path;
};

}  // namespace commands

template <class... C>
struct CommandList {
  static constexpr std::size_t size = sizeof...(C);
};

// Declaration order: the order of the typed description and of the front end's wrappers.
using AllCommands = CommandList<
    commands::OpenFile, commands::OpenWelcome, commands::ScanDirectory, commands::GetSettings,
    commands::UpdateSettings, commands::ListFormats, commands::SetVibrancy,
    commands::SetWindowTheme, commands::DetectClaudeDocs, commands::GetFileMetadata,
    commands::RecordFileOpen, commands::GetSidecar, commands::SaveSidecar, commands::GetRecentFiles,
    commands::GetPinnedFiles, commands::TogglePin, commands::RevealInFinder, commands::ExportHtml,
    commands::PrintDocument, commands::ExportEpub, commands::ExportDoroze, commands::InspectUrl,
    commands::SubscribeFeed, commands::UnsubscribeFeed, commands::ListFeeds,
    commands::GetFeedEntries, commands::RefreshFeed, commands::RefreshAllFeeds,
    commands::MarkEntryRead, commands::MarkEntryStarred, commands::MarkFeedAllRead,
    commands::GetUnreadCounts, commands::SavePage, commands::GetFeedDefaults,
    commands::UpdateFeedDefaults, commands::UpdateFeedRetention, commands::ReloadArticle,
    commands::ListSavedSites, commands::GetSavedArticles, commands::DeleteSavedArticle,
    commands::DetectBrowsers, commands::GetBookmarks>;

template <class C, class List>
struct IndexIn;
template <class C, class... All>
struct IndexIn<C, CommandList<All...>> {
  static constexpr std::size_t value = [] {
    std::size_t index = 0;
    const bool found = ((std::is_same_v<C, All> ? true : (++index, false)) || ...);
    return found ? index : sizeof...(All);
  }();
  static_assert(value < sizeof...(All), "not a command of the table");
};

// The position of command C in the table.
template <class C>
constexpr std::size_t command_index() {
  return IndexIn<C, AllCommands>::value;
}

// What a call carries: a JSON value (normally an object of arguments by key) or a raw byte body.
struct RawBytes {
  std::string bytes;
};
using CallArguments = std::variant<Json, RawBytes>;

struct ArgDesc {
  std::string_view declared;
  std::string key;        // the wire key
  bool optional = false;  // may be left out or sent as null
  TypeRef (*type)(TypeCollection&) = nullptr;
};

// One command of the table, with its struct's facts in a form the dispatcher and the bindings
// generator share.
struct CommandSpec {
  std::size_t index = 0;
  std::string_view name;
  std::vector<std::string_view> doc;  // doc comment lines
  std::vector<StateKey> states;
  std::vector<ArgDesc> args;
  TypeRef (*answer)(TypeCollection&) = nullptr;
  // Reads the call's arguments into the command's struct (held in the std::any), key by key in
  // declaration order; the first failure is the call's error text.
  Result<std::any> (*decode)(const CommandSpec&, const CallArguments&) = nullptr;
};

// Every command in declaration order.
std::span<const CommandSpec> command_table();

// The entry of `name`, matched byte for byte; names shorter or longer than every name of the
// table are refused without a comparison.
const CommandSpec* find_command(std::string_view name);

// "new_config" -> "newConfig", "_path" -> "path".
std::string lower_camel(std::string_view snake);

}  // namespace doroze
