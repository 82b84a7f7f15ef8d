#pragma once
// The program's own commands, in declaration order: the order of the typed description and of
// the front end's wrappers. Each command is a struct of the schema (commands/schema.hpp), declared
// in the header of its group (commands/files.hpp, commands/feeds.hpp, ...), so a change to one
// group's records rebuilds that group only; this list names them without needing them.

#include <cstddef>
#include <span>
#include <string_view>

#include "commands/schema.hpp"

namespace doroze {

namespace commands {
struct OpenFile;
struct OpenWelcome;
struct ScanDirectory;
struct GetSettings;
struct UpdateSettings;
struct ListFormats;
struct SetVibrancy;
struct SetWindowTheme;
struct DetectClaudeDocs;
struct GetFileMetadata;
struct RecordFileOpen;
struct GetSidecar;
struct SaveSidecar;
struct GetRecentFiles;
struct GetPinnedFiles;
struct TogglePin;
struct RevealInFinder;
struct ExportHtml;
struct PrintDocument;
struct ExportEpub;
struct ExportDoroze;
struct InspectUrl;
struct SubscribeFeed;
struct UnsubscribeFeed;
struct ListFeeds;
struct GetFeedEntries;
struct RefreshFeed;
struct RefreshAllFeeds;
struct MarkEntryRead;
struct MarkEntryStarred;
struct MarkFeedAllRead;
struct GetUnreadCounts;
struct SavePage;
struct GetFeedDefaults;
struct UpdateFeedDefaults;
struct UpdateFeedRetention;
struct ReloadArticle;
struct ListSavedSites;
struct GetSavedArticles;
struct DeleteSavedArticle;
struct DetectBrowsers;
struct GetBookmarks;
}  // namespace commands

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

// The position of command C in the table.
template <class C>
constexpr std::size_t command_index() {
  return index_in<C, AllCommands>();
}

// Every command in declaration order.
std::span<const CommandSpec> command_table();

// The entry of `name`, matched byte for byte; names shorter or longer than every name of the
// table are refused without a comparison.
const CommandSpec* find_command(std::string_view name);

}  // namespace doroze
