/*
 * Turns text typed as an address into a URL and answers questions about URLs: how to show one,
 * which folder goes with a file, whether it stays in the pane, and what to say when loading fails.
 * parse() tries its readings in a fixed order and the first match wins: absolute path, tilde path,
 * full URL, local server, existing file under the folder, and last a host reached over https. It
 * consults the file system and the account database, so the same text can give different results
 * at different times.
 */
#include "app/panes/browser/browser_address.h"

#include <pwd.h>
#include <sys/stat.h>

#include <QtCore/QDir>
#include <QtNetwork/QHostAddress>

#include <array>
#include <utility>
#include <vector>

#include "core/settings/quv_strings.h"

namespace quv::app::browser_address {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Strips spaces and tabs only, not line breaks. The result is a view into the caller's text, empty
// if there was nothing but blanks.
QStringView trimBlanks(QStringView text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return text.sliced(start, end - start);
}

// The home folder of `user` from the account database; nothing for an unknown user.
std::optional<std::string> homeOf(const std::string& user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwnam_r returns 0 for an unknown user too and only leaves found null, so both are tested.
  // An entry too large for the buffer is an error and also gives nothing.
  if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  // pw_dir points into the local buffer, so it is copied before the buffer goes.
  return std::string(found->pw_dir);
}

// "~", "~/x", "~user" and "~user/x" expanded; nothing for an unknown user.
std::optional<QString> expandTilde(const QString& text, const std::string& home) {
  // For "~user/x" slash is 5, so user is the 4 characters after the tilde and rest is "/x". For
  // "~" alone slash is -1, user is empty and the given home is used.
  const qsizetype slash = text.indexOf(u'/');
  const QString user = text.mid(1, slash < 0 ? -1 : slash - 1);
  const QString rest = slash < 0 ? QString() : text.mid(slash);
  if (user.isEmpty()) return q(home) + rest;
  const std::optional<std::string> other = homeOf(user.toStdString());
  if (!other) return std::nullopt;
  return q(*other) + rest;
}

// A URL can be valid without a host, so the host is tested separately.
std::optional<QUrl> strict(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url;
}

// stat() follows links and accepts folders as well as files; a link to nothing counts as missing.
bool exists(const QString& path) {
  struct stat st {};
  return ::stat(path.toLocal8Bit().constData(), &st) == 0;
}

// "/a/b//" becomes "/a/b", while "/" alone is kept, so that the root doesn't turn into an empty
// path.
std::string withoutSlash(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

std::optional<QUrl> parse(QStringView input, const std::string& folder, const std::string& home) {
  const QString text = trimBlanks(input).toString();
  if (text.isEmpty()) return std::nullopt;
  if (text.startsWith(u'/')) return QUrl::fromLocalFile(text);
  if (text.startsWith(u'~')) {
    const std::optional<QString> path = expandTilde(text, home);
    if (!path) return std::nullopt;
    return QUrl::fromLocalFile(*path);
  }
  // Only these three schemes are accepted as typed. "localhost:3000" also parses, with "localhost"
  // as its scheme, and goes on to the next step.
  const QUrl typed(text, QUrl::StrictMode);
  if (typed.isValid()) {
    const QString scheme = typed.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"file") return typed;
  }
  const QString lower = text.toLower();
  // Local servers get http, while other hosts get https below.
  if (lower.startsWith(u"localhost") || lower.startsWith(u"127.0.0.1")) return strict(QStringLiteral("http://") + text);
  // An existing file wins over a host of the same spelling: "index.html" with the folder
  // "/work/site/" is looked up as "/work/site/index.html".
  const QString relative = q(withoutSlash(folder)) + u'/' + text;
  if (exists(relative)) return QUrl::fromLocalFile(relative);
  return strict(QStringLiteral("https://") + text);
}

QString display(const QUrl& url, const std::string& home) {
  if (!url.isLocalFile()) return url.toString();
  const QString path = url.toLocalFile();
  const QString root = q(withoutSlash(home));
  // The added slash keeps "/home/user2" from matching the home "/home/user". A home that is empty
  // or "/" shortens nothing.
  if (!root.isEmpty() && root != u"/" && (path == root || path.startsWith(root + u'/'))) {
    return u'~' + path.mid(root.size());
  }
  return path;
}

// A path within the folder gives the folder itself, any other its own parent: with the folder
// "/work", "/work/a/b.html" gives "/work", "/tmp/a/b.html" gives "/tmp/a" and "/x.html" gives "/".
// A path without a slash gives the folder.
std::string grant(const std::string& path, const std::string& folder) {
  const std::string root = withoutSlash(folder);
  if (path == root || path.starts_with(root + "/")) return root;
  const std::string file = withoutSlash(path);
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return root;
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

// Local files count as loopback as well. Otherwise only http and https qualify, with the host
// localhost or a loopback address.
bool isLoopback(const QUrl& url) {
  if (url.isLocalFile()) return true;
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return false;
  const QString host = url.host().toLower();
  if (host == u"localhost") return true;
  // QHostAddress reads literal addresses and looks up no names, so another host name leaves it
  // null, even one that resolves to this machine.
  const QHostAddress address(host);
  if (address.isNull()) return false;
  return address.isLoopback();
}

// The listed schemes stay by name alone; for the rest isLoopback() decides, so a web page on
// another host doesn't stay.
bool staysInPane(const QUrl& url) {
  static const std::array<QString, 4> inner{u"about"_qs, u"data"_qs, u"blob"_qs, u"javascript"_qs};
  const QString scheme = url.scheme().toLower();
  for (const QString& own : inner) {
    if (scheme == own) return true;
  }
  return isLoopback(url);
}

std::string failure(std::string_view errorString) {
  static const std::array<std::pair<std::string_view, std::string_view>, 5> codes{{
      {"ERR_CONNECTION_REFUSED", "desktop.mac.browser.refused"},
      {"ERR_NAME_NOT_RESOLVED", "desktop.mac.browser.notFound"},
      {"ERR_FILE_NOT_FOUND", "desktop.mac.browser.noFile"},
      {"ERR_BLOCKED_BY_CLIENT", "desktop.mac.browser.blocked"},
      {"ERR_ABORTED", "desktop.mac.browser.stopped"},
  }};
  std::string_view key = "desktop.mac.browser.failed";
  for (const auto& [code, text] : codes) {
    const std::size_t at = errorString.find(code);
    const std::size_t end = at + code.size();
    // The code must be followed by a space or the end of the text, so a longer code with the same
    // beginning isn't mistaken for it. If nothing was found, end has wrapped around, but the npos
    // test comes first and it isn't used.
    if (at != std::string_view::npos && (end == errorString.size() || errorString[end] == ' ')) {
      key = text;
      break;
    }
  }
  std::string line = QuvStrings::t(key);
  // The raw error text follows in brackets, so an error without an entry in the table can still be
  // told apart.
  if (!errorString.empty()) line += " (" + std::string(errorString) + ")";
  return line;
}

std::string timeoutText() { return QuvStrings::t("desktop.mac.browser.timeout"); }
std::string stoppedText() { return QuvStrings::t("desktop.mac.browser.stopped"); }
std::string badAddressText() { return QuvStrings::t("desktop.mac.browser.badAddress"); }

// Uses the complete URL rather than display(), so a local file appears here with its scheme and
// without the "~" short form.
std::string openedOutsideText(const QUrl& url) {
  return QuvStrings::t("desktop.mac.browser.openedOutside", {{"url", url.toString().toStdString()}});
}

}  // namespace quv::app::browser_address
