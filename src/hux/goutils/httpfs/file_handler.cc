/*
 * Turns a request path into a file, a redirect, a listing or an error reply. ServeHTTP checks the
 * path and runs the gate, then serveFile opens the cleaned name and compares what it finds with
 * the slash at the end of the uncleaned path. A directory is answered with its index.html if that
 * opens, else through listDir. Each step that answers returns at once, so a request gets one
 * reply.
 */
#include "hux/goutils/httpfs/file_handler.h"

#include <cstdio>

#include "corekit/files.h"
#include "hux/goutils/httpfs/dir_list.h"
#include "hux/goutils/httpfs/serve_content.h"

namespace httpfs {
namespace {

using httpserver::Request;
using httpserver::ResponseWriter;

// A relative Location that keeps the query.
void LocalRedirect(ResponseWriter& w, Request& r, std::string to) {
  // "/b?x=1" is sent to "b/?x=1".
  if (!r.URL.RawQuery.empty()) to += "?" + r.URL.RawQuery;
  w.Header().Set("Location", to);
  w.WriteHeader(301);
}

void WriteOpenError(ResponseWriter& w, const corekit::Error& err) {
  if (IsNotExist(err)) return httpserver::WriteError(w, "404 page not found", 404);
  if (IsPermission(err)) return httpserver::WriteError(w, "403 Forbidden", 403);
  httpserver::WriteError(w, "500 Internal Server Error", 500);
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a string shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void FileHandler::ServeHTTP(ResponseWriter& w, Request& r) {
  // No file name holds a NUL: a "%00" in the path is the client's error.
  if (r.URL.Path.find('\0') != std::string::npos) return httpserver::WriteError(w, "400 Bad Request", 400);
  // From here on the path is never empty, which the url.back() calls in serveFile rely on. The
  // gate sees the path with its slash too.
  if (r.URL.Path.empty() || r.URL.Path[0] != '/') r.URL.Path = "/" + r.URL.Path;
  if (OnAcceptRequest && !OnAcceptRequest(w, r)) return;
  serveFile(w, r, corekit::CleanPath(r.URL.Path));
}

void FileHandler::serveFile(ResponseWriter& w, Request& r, const std::string& name) {
  const std::string& url = r.URL.Path;
  // Decided before anything is opened, so the redirect goes out whether or not the file exists.
  if (EndsWith(url, "/index.html")) return LocalRedirect(w, r, "./");
  if (!Root) return httpserver::WriteError(w, "404 fs page not found", 404);
  auto [f, err] = Root->Open(name);
  if (err) return WriteOpenError(w, err);
  auto [info, serr] = f->Stat();
  if (serr) return WriteOpenError(w, serr);
  // Without the final slash a browser would resolve the listing's relative links against the
  // parent directory. "/b" goes to "b/", and "/a.txt/" goes to "../a.txt".
  if (info.IsDir && url.back() != '/') return LocalRedirect(w, r, corekit::PathBase(url) + "/");
  if (!info.IsDir && url.back() == '/') return LocalRedirect(w, r, "../" + corekit::PathBase(url));

  if (info.IsDir) {
    // Cutting the slash matters for the root only: "/" gives "/index.html", "/idx" gives
    // "/idx/index.html".
    std::string index = (name.back() == '/' ? name.substr(0, name.size() - 1) : name) + "/index.html";
    auto [ff, ierr] = Root->Open(index);
    if (!ierr) {
      auto [iinfo, iserr] = ff->Stat();
      if (!iserr) {
        f = std::move(ff);
        info = iinfo;
      }
    }
  }
  if (!info.IsDir) return ServeContent(w, r, info.Name, info.ModTime, info.Size, *f);
  if (CheckIfModifiedSince(r, info.ModTime) == Cond::kFalse) return WriteNotModified(w);
  if (!ListFiles) return httpserver::WriteError(w, "404 not found", 404);
  listDir(w, name, *f);
}

void FileHandler::listDir(ResponseWriter& w, const std::string& name, File& dir) {
  auto [entries, err] = dir.Readdir();
  // A read that fails part way still lists the entries it got; only a failure with none becomes a
  // 500.
  if (err && entries.empty()) {
    std::fprintf(stderr, "http: error reading directory: %s\n", err.Error().c_str());
    return httpserver::WriteError(w, "Error reading directory", 500);
  }
  SortListing(entries);
  if (listtype != 0) return WriteJSONListing(w, name, entries);
  WriteHTMLListing(w, name, entries);
}

std::shared_ptr<FileHandler> FileServer(std::shared_ptr<FileSystem> root, int64_t listtype) {
  auto h = std::make_shared<FileHandler>();
  h->Root = std::move(root);
  h->listtype = listtype;
  return h;
}

}  // namespace httpfs
