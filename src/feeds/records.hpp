#pragma once
// The records of the feed commands. The feeds subsystem is not built yet: each is named so that
// the command table and the front end's types can refer to it, and described as `unknown`
// until the subsystem gives it its struct and table here.

#include "support/codec.hpp"

namespace doroze {

struct FeedInfo;
struct EntryInfo;
struct SavedSite;
struct FeedDefaults;
struct FeedRefreshResult;
struct UrlInspection;

constexpr auto describe(Of<FeedInfo>) { return not_described("FeedInfo", "feeds"); }
constexpr auto describe(Of<EntryInfo>) { return not_described("EntryInfo", "feeds"); }
constexpr auto describe(Of<SavedSite>) { return not_described("SavedSite", "feeds"); }
constexpr auto describe(Of<FeedDefaults>) { return not_described("FeedDefaults", "feeds"); }
constexpr auto describe(Of<FeedRefreshResult>) {
  return not_described("FeedRefreshResult", "feeds");
}
constexpr auto describe(Of<UrlInspection>) { return not_described("UrlInspection", "feeds"); }

}  // namespace doroze
