#include "platform/gtk/web_context.hpp"

#include <libsoup/soup.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/assets/embedded_assets.hpp"
#include "app/assets/local_images.hpp"
#include "platform/gtk/file_span_stream.hpp"
#include "platform/gtk/signal_connect.hpp"
#include "platform/gtk/startup_trace.hpp"
#include "support/folders.hpp"
#include "support/percent_encoding.hpp"

namespace doroze::gtk {
namespace {

// What an answer says beside its body.
struct AnswerKind {
  bool page = false;          // the app's own page: it gets the content security policy
  bool app_may_read = false;  // a local image the page may read the bytes of
};

void finish_with_stream(WebKitURISchemeRequest* request, int status, GInputStream* stream,
                        gint64 size, std::string_view media_type, AnswerKind kind) {
  const auto response =
      GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream, size));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(media_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (kind.page) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                std::string(content_security_policy()).c_str());
  }
  // The headers given here replace the response's own, the type included; without it the
  // nosniff rule below makes WebKit refuse the stylesheet.
  soup_message_headers_append(headers, "Content-Type", std::string(media_type).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (kind.app_may_read) {
    // The page reads a local image's bytes itself only to embed it in an export or a print.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "doroze://localhost");
    // An SVG opened as a document of its own runs nothing and loads nothing.
    soup_message_headers_append(headers, "Content-Security-Policy",
                                "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with(WebKitURISchemeRequest* request, int status, std::string body,
                 std::string_view media_type, AnswerKind kind = {}) {
  const auto size = static_cast<gint64>(body.size());
  const auto bytes = GBytesRef::adopt(g_bytes_new(body.data(), body.size()));
  const auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  finish_with_stream(request, status, stream.get(), size, media_type, kind);
}

bool on_localhost(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto parsed =
      GUriRef::adopt(uri != nullptr ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
  return parsed && g_strcmp0(g_uri_get_host(parsed.get()), "localhost") == 0;
}

const EmbeddedAssetStore& app_assets() {
  static const EmbeddedAssetStore store(embedded_asset_table());
  return store;
}

void serve_app(WebKitURISchemeRequest* request, gpointer) {
  if (!on_localhost(request)) {
    finish_with(request, 404, "not found", "text/plain");
    return;
  }
  const EmbeddedAssetStore& store = app_assets();
  const char* path = webkit_uri_scheme_request_get_path(request);
  // When the page asked for each of its files: the start waits on the document, then on its
  // script and style.
  if (startup_trace_enabled())
    trace_startup(std::string("asked for ") + (path != nullptr ? path : "/"));
  auto asset = store.resolve(path != nullptr ? path : "/");
  if (!asset) {
    finish_with(request, 404, asset.error(), "text/plain");
    return;
  }
  finish_with(request, 200, std::move(asset->body), asset->media_type, {.page = asset->is_page});
}

// The file is opened and recognised on a worker thread, and its bytes reach the engine through
// a stream the engine reads on GIO's workers: a large or slow file never holds up the window.
void open_image_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto image = std::make_unique<Result<OpenedImage>>(
      open_local_image(*static_cast<const std::string*>(data)));
  g_task_return_pointer(task, image.release(),
                        [](gpointer p) { delete static_cast<Result<OpenedImage>*>(p); });
}

void answer_image(GObject*, GAsyncResult* result, gpointer data) {
  const auto request = GRef<WebKitURISchemeRequest>::adopt(WEBKIT_URI_SCHEME_REQUEST(data));
  const std::unique_ptr<Result<OpenedImage>> image(
      static_cast<Result<OpenedImage>*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (!image || !*image) {
    finish_with(request.get(), 404, image ? image->error() : "not found", "text/plain");
    return;
  }
  const std::size_t size = (*image)->file.size;
  const auto stream = file_span_stream(std::move((*image)->file.fd), size);
  finish_with_stream(request.get(), 200, stream.get(), static_cast<gint64>(size),
                     (*image)->media_type, {.app_may_read = true});
}

// asset://localhost/<the absolute path, percent-encoded as one component>
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  if (!on_localhost(request)) {
    finish_with(request, 404, "not found", "text/plain");
    return;
  }
  const char* raw = webkit_uri_scheme_request_get_path(request);
  std::string_view path = raw != nullptr ? raw : "";
  if (path.starts_with('/')) path.remove_prefix(1);
  const auto task =
      GRef<GTask>::adopt(g_task_new(nullptr, nullptr, answer_image, g_object_ref(request)));
  g_task_set_task_data(task.get(), new std::string(percent_decode(path)),
                       [](gpointer p) { delete static_cast<std::string*>(p); });
  g_task_run_in_thread(task.get(), open_image_in_thread);
}

// The export's fallback download lands in the download folder under a name not yet taken.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  namespace fs = std::filesystem;
  const fs::path folder = download_dir();
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path name = fs::path(suggested != nullptr && *suggested ? suggested : "download").filename();
  if (name.empty() || name == "." || name == "..") name = "download";
  fs::path target = folder / name;
  for (int n = 1; fs::exists(fs::symlink_status(target, ec)) && n < 10000; ++n) {
    target = folder /
             (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, target.c_str());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  connect_for_life(download, "decide-destination", on_decide_destination);
}

}  // namespace

GRef<WebKitWebContext> create_app_web_context() {
  const std::string data = (std::filesystem::path(g_get_user_data_dir()) / kAppIdentifier).string();
  const std::string cache =
      (std::filesystem::path(g_get_user_cache_dir()) / kAppIdentifier).string();
  const auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  auto owned = GRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  WebKitWebContext* context = owned.get();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"doroze", "asset"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "doroze", serve_app, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "asset", serve_asset, nullptr, nullptr);
  connect_for_life(context, "download-started", on_download_started);
  return owned;
}

Result<std::string> app_page_for_load(std::string_view path) {
  const std::string key = "/" + std::string(path);
  const auto page = key.ends_with(".html") ? app_assets().get(key) : std::nullopt;
  if (!page) return fail("not a built-in page: " + std::string(path));
  return page_with_policy(*page);
}

}  // namespace doroze::gtk
