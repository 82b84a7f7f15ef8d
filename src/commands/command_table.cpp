#include "commands/command_table.hpp"

#include <array>

namespace doroze {
namespace {

using S = StateKey;

const std::vector<CommandSpec>& table() {
  static const std::vector<CommandSpec> commands = {
      {"open_file",
       {{"path", "path", "text"}},
       {S::Registry},
       "ParsedContent",
       {"Open and parse a file, auto-detecting its format from the extension."}},
      {"open_welcome",
       {},
       {S::Registry},
       "pair<text,ParsedContent>",
       {"Ensure the Raridar directory exists with the welcome doc.",
        "Returns the path to the Raridar directory and the welcome file."}},
      {"scan_directory",
       {{"path", "path", "text"}},
       {S::Registry, S::Config},
       "list<TreeNode>",
       {"Scan a directory and return a tree of viewable files.",
        "Respects per-directory and global format filtering from config."}},
      {"get_settings", {}, {S::Config}, "DorozeConfig", {"Get the current application settings."}},
      {"update_settings",
       {{"new_config", "newConfig", "DorozeConfig"}},
       {S::Config},
       "unit",
       {"Update application settings. Saves to disk immediately."}},
      {"list_formats",
       {},
       {S::Registry},
       "list<FormatInfo>",
       {"List all registered formats with their metadata."}},
      {"set_vibrancy",
       {{"enabled", "enabled", "bool"}},
       {S::Window},
       "unit",
       {"Toggle native window vibrancy (macOS only, no-op on other platforms)."}},
      {"set_window_theme",
       {{"mode", "mode", "text"}},
       {S::Window},
       "unit",
       {"Set the window theme (light/dark) to match the active theme."}},
      {"detect_claude_docs",
       {},
       {},
       "ClaudeDocsInfo",
       {"Detect Claude Code docs (~/.claude) and return paths + counts for readable content."}},
      {"get_file_metadata",
       {{"path", "path", "text"}},
       {S::MetaStore},
       "FileMetadata",
       {"Get combined metadata for a file (system + Doroze-specific)."}},
      {"record_file_open",
       {{"path", "path", "text"}},
       {S::MetaStore},
       "unit",
       {"Record that a file was opened (updates open count and last_opened)."}},
      {"get_sidecar",
       {{"path", "path", "text"}},
       {},
       "optional<Sidecar>",
       {"Get sidecar data for a file."}},
      {"save_sidecar",
       {{"path", "path", "text"}, {"sidecar", "sidecar", "Sidecar"}},
       {},
       "unit",
       {"Save sidecar data for a file."}},
      {"get_recent_files",
       {{"limit", "limit", "u32"}},
       {S::MetaStore},
       "list<LibraryEntry>",
       {"Get recently opened files for the Library view."}},
      {"get_pinned_files",
       {},
       {S::MetaStore},
       "list<LibraryEntry>",
       {"Get pinned files for the Library view."}},
      {"toggle_pin",
       {{"path", "path", "text"}},
       {S::MetaStore},
       "bool",
       {"Toggle pin state for a file."}},
      {"reveal_in_finder",
       {{"path", "path", "text"}},
       {},
       "unit",
       {"Reveal a file in the system file manager."}},
      {"export_html",
       {{"path", "path", "text"}, {"theme_json", "themeJson", "optional<text>"}},
       {},
       "text",
       {"Export a markdown file as a standalone styled HTML document.",
        "Accepts an optional theme JSON string (the app's active theme colors)",
        "to produce output that matches the in-app reading experience.",
        "Returns the HTML content as a string. The frontend handles saving via dialog."}},
      {"print_document",
       {{"path", "path", "text"}, {"theme_json", "themeJson", "optional<text>"}},
       {},
       "text",
       {"Print a document by generating HTML (frontend will use window.print or webview "
        "print)."}},
      {"export_epub", {{"_path", "path", "text"}}, {}, "text", {"Export as ePub (stub)."}},
      {"export_doroze",
       {{"_path", "path", "text"}},
       {},
       "text",
       {"Export as .doroze bundle (stub)."}},
      {"inspect_url", {{"url", "url", "text"}}, {S::Manager}, "UrlInspection", {}},
      {"subscribe_feed",
       {{"url", "url", "text"}, {"count", "count", "optional<u32>"}},
       {S::Manager},
       "FeedInfo",
       {}},
      {"unsubscribe_feed", {{"feed_id", "feedId", "text"}}, {S::Manager}, "unit", {}},
      {"list_feeds", {}, {S::Manager}, "list<FeedInfo>", {}},
      {"get_feed_entries", {{"feed_id", "feedId", "text"}}, {S::Manager}, "list<EntryInfo>", {}},
      {"refresh_feed", {{"feed_id", "feedId", "text"}}, {S::Manager}, "list<EntryInfo>", {}},
      {"refresh_all_feeds", {}, {S::Manager}, "FeedRefreshResult", {}},
      {"mark_entry_read", {{"entry_id", "entryId", "text"}}, {S::Manager}, "unit", {}},
      {"mark_entry_starred", {{"entry_id", "entryId", "text"}}, {S::Manager}, "unit", {}},
      {"mark_feed_all_read", {{"feed_id", "feedId", "text"}}, {S::Manager}, "unit", {}},
      {"get_unread_counts", {}, {S::Manager}, "map<u32>", {}},
      {"save_page", {{"url", "url", "text"}}, {S::Manager}, "EntryInfo", {}},
      {"get_feed_defaults", {}, {S::Manager}, "FeedDefaults", {}},
      {"update_feed_defaults",
       {{"refresh_interval_minutes", "refreshIntervalMinutes", "u32"},
        {"retention", "retention", "u32"}},
       {S::Manager},
       "unit",
       {}},
      {"update_feed_retention",
       {{"feed_id", "feedId", "text"}, {"retention", "retention", "u32"}},
       {S::Manager},
       "unit",
       {}},
      {"reload_article",
       {{"article_path", "articlePath", "text"}},
       {S::Manager},
       "EntryInfo",
       {"Re-fetch and re-extract a single article from its source URL.",
        "Deletes the old article directory and re-creates it."}},
      {"list_saved_sites", {}, {S::Manager}, "list<SavedSite>", {}},
      {"get_saved_articles", {{"site_id", "siteId", "text"}}, {S::Manager}, "list<EntryInfo>", {}},
      {"delete_saved_article",
       {{"entry_id", "entryId", "text"}},
       {S::Manager},
       "unit",
       {"Delete a saved article by its entry ID (e.g. saved/example.com/my-article)"}},
      {"detect_browsers", {}, {}, "list<DetectedBrowser>", {}},
      {"get_bookmarks",
       {{"kind", "kind", "BrowserKind"}, {"path", "path", "text"}},
       {},
       "list<BookmarkNode>",
       {}},
  };
  return commands;
}

}  // namespace

std::string_view state_key_name(StateKey key) {
  switch (key) {
    case StateKey::Registry:
      return "registry";
    case StateKey::Config:
      return "config";
    case StateKey::MetaStore:
      return "metaStore";
    case StateKey::Manager:
      return "manager";
    case StateKey::Window:
      return "window";
  }
  return "";
}

std::span<const CommandSpec> command_table() { return table(); }

const CommandSpec* find_command(std::string_view name) {
  constexpr std::size_t kShortest = 9, kLongest = 21;
  if (name.size() < kShortest || name.size() > kLongest) return nullptr;
  for (const CommandSpec& spec : table()) {
    if (spec.name.size() == name.size() && spec.name == name) return &spec;
  }
  return nullptr;
}

bool is_optional_type(std::string_view type) { return type.starts_with("optional<"); }

}  // namespace doroze
