/*
 * Turns a finished tool call into at most one page to show, and decides what to do with it. Write
 * and Edit are judged by the path in their input, Bash by the text it printed. The resulting
 * address then goes to the log, which compares it with the page on show and with the addresses
 * already asked about in that session.
 */
#include "core/status/web_preview.h"

#include <charconv>
#include <filesystem>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"
#include "engine/lsp/lsp_service.h"
#include "engine/net/strict_url.h"

namespace quv {
namespace web_preview {

namespace {

// Group 1 is the host, group 2 the port and group 3 the optional path, which stops at white space,
// quotes, angle brackets, ")" or "]", so an address inside brackets or markup ends where it
// should.
constexpr std::string_view serverPattern =
    R"(https?://(localhost|127\.0\.0\.1|0\.0\.0\.0|\[::1\]):([0-9]{2,5})(/[^\s"'<>)\]]*)?)";

std::optional<WebOffer> pageFile(const JSONValue& input, const std::string& cwd) {
  const JSONValue* filePath = input.find("file_path");
  const std::string* written = filePath ? filePath->asString() : nullptr;
  if (written == nullptr || written->empty()) return std::nullopt;
  const std::size_t slash = written->rfind('/');
  const std::string name = slash == std::string::npos ? *written : written->substr(slash + 1);
  // "index.HTML" yields ".html" and counts as a page; a file named just ".html" has no extension
  // for std::filesystem and does not.
  const std::string extension = text::lowercased(std::filesystem::path(name).extension().string());
  bool isPage = false;
  for (std::string_view page : pageExtensions) isPage = isPage || extension == "." + std::string(page);
  if (!isPage) return std::nullopt;
  const std::string path = written->starts_with('/') ? *written : cwd + "/" + *written;
  return WebOffer{LSPService::fileURI(path_resolution::clean(path)), name};
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // Searching resumes behind the inserted text, so a replacement that contains `from` cannot loop
  // forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::optional<std::string> localServer(std::string_view output) {
  static const auto regex = Regex::compile(serverPattern, {.caseInsensitive = true});
  if (!regex) return std::nullopt;
  const auto found = (*regex)->search(output);
  if (!found || !*found) return std::nullopt;
  const RegexMatch& match = **found;
  std::string address(output.substr(match.begin, match.end - match.begin));
  const auto [hostBegin, hostEnd] = *match.groups[1];
  const std::string_view host = output.substr(hostBegin, hostEnd - hostBegin);
  if (const std::string lower = text::lowercased(host); lower == "0.0.0.0" || lower == "[::1]") {
    replaceAll(address, host, "localhost");
  }
  while (!address.empty() && std::string_view(".,;:").find(address.back()) != std::string_view::npos) {
    address.pop_back();
  }
  // The match offsets belong to `output`; `address` may have changed length by now.
  const auto [portBegin, portEnd] = *match.groups[2];
  int port = 0;
  const auto [end, ec] = std::from_chars(output.data() + portBegin, output.data() + portEnd, port);
  // Five digits allow 99999, which the range test turns away.
  if (ec != std::errc() || end != output.data() + portEnd || port < 1 || port > 65535) return std::nullopt;
  if (!strict_url::parse(address)) return std::nullopt;
  return address;
}

std::optional<WebOffer> offer(std::string_view tool, const JSONValue& input, const ToolOutput& output,
                              const std::string& cwd) {
  if (output.isError) return std::nullopt;
  if (tool == "Write" || tool == "Edit") return pageFile(input, cwd);
  if (tool == "Bash") {
    if (auto address = localServer(output.content)) return WebOffer{*address, *address};
  }
  return std::nullopt;
}

}  // namespace web_preview

WebOfferLog::Action WebOfferLog::action(const WebOffer& offer, std::string_view session,
                                        const std::optional<std::string>& showing) {
  // Comes before the asked_ lookup, so a page on show reloads on every new offer, even if it was
  // asked about before.
  if (showing && *showing == offer.url) return Action::reload;
  std::string key = std::string(session) + "\n" + offer.url;
  if (asked_.contains(key)) return Action::skip;
  // Recorded before any answer is known, so the same address is not asked about twice in a
  // session, whatever the user chose.
  asked_.insert(std::move(key));
  return Action::ask;
}

}  // namespace quv
