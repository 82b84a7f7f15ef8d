/*
 * Each record describes one command to the table and also carries its decoded arguments to the
 * body. arguments() ties the name used in the call to a member, so renaming a member leaves the
 * call's format unchanged. None of the records lists a managed state, so the dispatcher checks
 * none before these bodies run.
 */
#pragma once
// The exports of a document (HTML, print, the unfinished ePub and bundle) and revealing it in the
// file manager. Rows of the command table (commands/command_table.hpp); the bodies are in
// export.cpp.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "commands/schema.hpp"

namespace doroze::commands {

// The body uses the platform services held in the state, or a default PlatformServices when there
// are none.
struct RevealInFinder {
  static constexpr std::string_view name = "reveal_in_finder";
  static constexpr std::string_view doc = "Reveal a file in the system file manager.";
  using Answer = Unit;
  static constexpr auto arguments() { return std::tuple{argument("path", &RevealInFinder::path)}; }
  std::string path;
};

// The feed manager may be absent, since no state is required: the body tests it for null and
// limits pictures to the document's own folder only when a manager exists and the path lies in its
// store.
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
  // When empty, the page is rendered without a theme; the JSON text is handed to the renderer
  // unparsed.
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
  // The call's argument is `_path`, although the member is `path`; the body ignores it and answers
  // with an error every time.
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

}  // namespace doroze::commands
