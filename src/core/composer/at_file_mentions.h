// The @-mentions of a sent prompt: finding them, resolving each inside the working folder (trailing
// punctuation and Korean particles tried off), the read-deny test and the project's ignore rules; and the
// mentions of image files that become image attachments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/composer/at_file_git.h"
#include "core/composer/composer_text.h"

namespace quv::at_files {

// True when the session's permission rules deny reading the absolute path.
using ReadDenied = std::function<bool(const std::string& path)>;

inline constexpr std::string_view notFoundReason = "not found";
inline constexpr std::string_view outsideReason = "outside the workspace";
inline constexpr std::string_view deniedReason = "denied by a Read rule";
inline constexpr std::string_view ignoredReason = "ignored";

struct Location {
  std::string mentioned;  // the mention as it matched a path, punctuation or particles taken off
  std::string real;       // absolute, every link resolved
  bool dir = false;
  std::string rel;  // `real` relative to the working folder's real path; "." for the folder itself
  friend bool operator==(const Location&, const Location&) = default;
};

struct Resolved {
  enum class Kind { found, missing, outside };
  Kind kind = Kind::missing;
  std::string real;  // for `found`
  bool dir = false;  // for `found`
  friend bool operator==(const Resolved&, const Resolved&) = default;
};

struct Located {
  std::optional<Location> location;
  std::string reason;  // empty when located
  friend bool operator==(const Located&, const Located&) = default;
};

// The distinct mentions of a text in order, "\ " read as " ".
std::vector<std::string> mentions(std::string_view text);
// A candidate (absolute, or below the root) resolved through its links and kept inside the root.
Resolved resolve(std::string_view root, std::string_view path);
bool isHangul(char32_t scalar);
struct Shortened {
  std::string path;
  Resolved resolved;  // found or outside
};
// The path with Hangul scalars taken off its end one by one until something (inside or outside) is there.
std::optional<Shortened> dropParticle(std::string_view root, std::string_view path);
Located locate(std::string_view root, std::string_view mention, const ReadDenied& denied);
// Every mention located; those inside the folder (not the folder itself) that the ignore rules cover keep
// their location with the reason "ignored".
std::vector<Located> locateAll(std::string_view root, const std::vector<std::string>& mentions,
                               const ReadDenied& denied, const GitSetup& setup = {});
// One flag per path: git check-ignore's answer, or without a usable git the root's .gitignore and skipDirs.
std::vector<bool> ignoredAll(std::string_view root, const std::vector<std::string>& paths,
                             const std::vector<bool>& dirs, const GitSetup& setup = {});

struct ImageMention {
  UTF16Range range;  // the "@" and the image path, without punctuation or particles after it
  std::string path;
  friend bool operator==(const ImageMention&, const ImageMention&) = default;
};
std::vector<ImageMention> imageMentions(std::string_view text, const std::optional<std::string>& root);
// The image path a mention names once Hangul particles are taken off its end; with a root, the first
// shorter text whose file exists wins, else the longest that looks like an image.
std::string imageParticle(std::string_view path, const std::optional<std::string>& root);
// The file to read: "~/" in the home folder, "/" as it is, anything else below the root.
std::string imageURL(std::string_view path, std::string_view root);

}  // namespace quv::at_files
