/*
 * Turns image bytes into a size-limited picture by sniffing the format and pixel size, refusing
 * oversized pixel counts, and then either passing the original bytes through or redrawing them
 * with libvips. Bytes that pass through are first decoded once in full to prove they are intact;
 * redrawn ones are scaled by drawn() and saved again, as PNG or JPEG for a model and as JPEG for a
 * bug report. The file entry points add a bounded read in front and put the path into the error
 * message. Failures travel as Failure values, and libvips' own error text, which is shared library
 * state, is cleared after a failed call.
 */
#include "engine/tools/image_prep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "engine/base/base64.h"
#include "engine/base/text.h"
#include "engine/tools/regular_file.h"
#include "engine/tools/vips_library.h"

namespace quv::image_prep {

namespace {

constexpr std::string_view notAnImage = "not a PNG, JPEG, GIF or WebP image";
constexpr std::string_view cannotScale = "the image cannot be scaled";

Failure fail(std::string message) { return Failure{std::move(message)}; }
Failure broken(std::string_view format) { return fail("broken " + std::string(format) + " image"); }

// libvips, loaded on first use (see VipsLibrary): every image call below comes after vipsReady() said yes.
bool vipsReady() { return VipsLibrary::get() != nullptr; }
const VipsLibrary& vips() { return *VipsLibrary::get(); }

// Owns one libvips reference, or nothing. Copying is disabled because two owners would each drop
// the same reference.
struct ImageRef {
  VipsImage* image = nullptr;
  ImageRef() = default;
  explicit ImageRef(VipsImage* i) : image(i) {}
  ImageRef(const ImageRef&) = delete;
  ImageRef& operator=(const ImageRef&) = delete;
  ImageRef(ImageRef&& other) noexcept : image(std::exchange(other.image, nullptr)) {}
  ImageRef& operator=(ImageRef&& other) noexcept {
    // Swapping hands the old image to the source, whose destructor releases it. In `result =
    // ImageRef(cast)` the image before the cast is therefore released at the end of that
    // statement.
    std::swap(image, other.image);
    return *this;
  }
  ~ImageRef() {
    if (image) vips().objectUnref(image);
  }
};

// Owns a buffer that a libvips save call allocated, so it goes back through the library's own
// free. Keep it in place and pass it by reference, since the destructor frees `data`.
struct Encoded {
  void* data = nullptr;
  std::size_t size = 0;
  ~Encoded() {
    if (data) vips().free(data);
  }
  std::string_view bytes() const { return {static_cast<const char*>(data), size}; }
};

PreparedImage asIs(std::string_view data, const ImageHeader& header) {
  return PreparedImage{"image/" + header.format, base64::encode(data), header.width, header.height};
}

PreparedImage encoded(std::string_view format, const Encoded& out, std::int64_t w, std::int64_t h) {
  return PreparedImage{"image/" + std::string(format), base64::encode(out.bytes()), w, h};
}

// Empty when the product does not fit 64 bits. A PNG header can state 4294967295 for both sides,
// which would overflow.
std::optional<std::int64_t> pixelCount(const ImageHeader& header) {
  std::int64_t pixels = 0;
  if (__builtin_mul_overflow(header.width, header.height, &pixels)) return std::nullopt;
  return pixels;
}

// Refuses a size that would be too large to decode, before anything is decoded.
std::optional<Failure> checkPixels(const ImageHeader& header) {
  // An overflowed product counts as too large. The limit itself is allowed: 10240x10240 is exactly
  // 104857600 pixels and passes, 10241x10240 does not.
  const auto pixels = pixelCount(header);
  if (pixels && *pixels <= maxPixels) return std::nullopt;
  return fail("image too large (" + std::to_string(header.width) + "x" + std::to_string(header.height) + ")");
}

// The first image of the data must be complete and decode in full.
std::optional<Failure> decodeCheck(std::string_view data, const ImageHeader& header) {
  if (!vipsReady()) return broken(header.format);
  vips().errorClear();
  // Opening reads little more than the header, because libvips decodes lazily. Sequential access
  // lets the pixels stream through once, and fail_on turns a decoding error into a failure instead
  // of a partly filled picture.
  ImageRef image(vips().imageNewFromBuffer(data.data(), data.size(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                            "fail_on", VIPS_FAIL_ON_ERROR, nullptr));
  double average = 0;
  // The average itself is not used. Computing it needs every pixel, which forces the whole decode.
  if (!image.image || vips().avg(image.image, &average, nullptr) != 0) {
    vips().errorClear();
    return broken(header.format);
  }
  return std::nullopt;
}

// The first image drawn at exactly w × h as 8-bit sRGB (alpha kept), shrunk while loading where the
// format allows it, never rotated.
std::expected<ImageRef, Failure> drawn(std::string_view data, const ImageHeader& header, std::int64_t w,
                                       std::int64_t h) {
  if (!vipsReady()) return std::unexpected(fail(std::string(cannotScale)));
  vips().errorClear();
  VipsImage* raw = nullptr;
  // SIZE_FORCE gives exactly w × h even if rounding changed the proportions a little. Rotation
  // stays off because w and h come from the header's stored width and height; a turned picture
  // would have them the wrong way round. The casts to int hold because callers pass sides of at
  // most 2000.
  if (vips().thumbnailBuffer(const_cast<char*>(data.data()), data.size(), &raw, static_cast<int>(w), "height",
                            static_cast<int>(h), "size", VIPS_SIZE_FORCE, "no_rotate", TRUE, "fail_on",
                            VIPS_FAIL_ON_ERROR, nullptr) != 0) {
    vips().errorClear();
    return std::unexpected(broken(header.format));
  }
  ImageRef scaled(raw);
  VipsImage* rgb = nullptr;
  if (vips().colourspace(scaled.image, &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    vips().errorClear();
    return std::unexpected(fail(std::string(cannotScale)));
  }
  ImageRef result(rgb);
  // The savers are to get 8-bit samples, so any other sample format left after the colour
  // conversion is cast.
  if (vips().imageGetFormat(result.image) != VIPS_FORMAT_UCHAR) {
    VipsImage* cast = nullptr;
    if (vips().castUchar(result.image, &cast, nullptr) != 0) {
      vips().errorClear();
      return std::unexpected(fail(std::string(cannotScale)));
    }
    result = ImageRef(cast);
  }
  // encoded() reports w and h without measuring the picture, so a mismatch has to be caught here.
  if (vips().imageGetWidth(result.image) != w || vips().imageGetHeight(result.image) != h) {
    return std::unexpected(fail(std::string(cannotScale)));
  }
  // The source streams once; the picture is encoded more than once (PNG, then JPEG qualities).
  VipsImage* memory = vips().imageCopyMemory(result.image);
  // The steps before this one may only have set up a pipeline; the copy runs it to the end.
  // Damaged pixel data can thus first show up here, which is why the failure says broken and not
  // that scaling failed.
  if (!memory) {
    vips().errorClear();
    return std::unexpected(broken(header.format));
  }
  return ImageRef(memory);
}

// The image with any transparency laid onto opaque white.
std::expected<ImageRef, Failure> onWhite(const ImageRef& image) {
  if (!vips().imageHasalpha(image.image)) {
    // The caller keeps its own ImageRef to the same image, so the returned one needs a second
    // reference. Without it the two destructors would release one reference twice.
    vips().objectRef(image.image);
    return ImageRef(image.image);
  }
  // One value for each of the three sRGB colour channels; the picture must already have come
  // through drawn() for that count to fit.
  VipsArrayDouble* white = vips().arrayDoubleNewv(3, 255.0, 255.0, 255.0);
  VipsImage* flat = nullptr;
  const int rc = vips().flatten(image.image, &flat, "background", white, nullptr);
  // Released before `rc` is looked at, so success and failure both drop it.
  vips().areaUnref(VIPS_AREA(white));
  if (rc != 0) {
    vips().errorClear();
    return std::unexpected(fail(std::string(cannotScale)));
  }
  return ImageRef(flat);
}

// `out` must be empty on entry: the save overwrites its pointer, and an earlier buffer would be
// lost. False means the encoder failed; checking the size is left to the caller.
bool jpegOf(const ImageRef& image, int quality, Encoded& out) {
  const bool ok = vips().jpegsaveBuffer(image.image, &out.data, &out.size, "Q", quality, "strip", TRUE, nullptr) == 0;
  if (!ok) vips().errorClear();
  return ok;
}

// Fits a size to a longest side, the short side at least 1.
std::pair<std::int64_t, std::int64_t> fitted(std::int64_t width, std::int64_t height, std::int64_t side) {
  // 4000x3000 at side 2000 gives 2000x1500, since 3000 * 2000 / 4000 = 1500. For 10000x2 the short
  // side would come to 0 and is raised to 1. Callers run checkPixels() first, which rules out a
  // zero divisor's product overflow, and call this only when a side is over the limit, so it never
  // enlarges.
  if (width >= height) return {side, std::max<std::int64_t>(1, height * side / width)};
  return {std::max<std::int64_t>(1, width * side / height), side};
}

// Tries PNG first because it keeps transparency and loses no detail, then a single JPEG at the
// first quality. A PNG that fails to save is treated like one that is too large. The final message
// also covers a JPEG that could not be saved.
Result reencode(std::string_view data, const ImageHeader& header, std::int64_t w, std::int64_t h) {
  auto image = drawn(data, header, w, h);
  if (!image) return std::unexpected(image.error());
  {
    // The inner block ends the PNG buffer's life before the JPEG is made, so the two are not held
    // in memory together.
    Encoded png;
    if (vips().pngsaveBuffer(image->image, &png.data, &png.size, "strip", TRUE, nullptr) == 0) {
      if (png.size <= maxBytes) return encoded("png", png, w, h);
    } else {
      vips().errorClear();
    }
  }
  auto flat = onWhite(*image);
  if (!flat) return std::unexpected(flat.error());
  Encoded jpeg;
  if (jpegOf(*flat, bugQualities.front(), jpeg) && jpeg.size <= maxBytes) return encoded("jpeg", jpeg, w, h);
  return std::unexpected(fail("image still larger than 5 MB after scaling"));
}

// Tries each quality from high to low, then shrinks both sides to three quarters and starts over.
// Every round draws from the original data, so the losses of earlier rounds do not add up.
Result bugJPEG(std::string_view data, const ImageHeader& header, std::int64_t w, std::int64_t h) {
  for (;;) {
    auto image = drawn(data, header, w, h);
    if (!image) return std::unexpected(image.error());
    auto flat = onWhite(*image);
    if (!flat) return std::unexpected(flat.error());
    for (int quality : bugQualities) {
      Encoded jpeg;
      if (jpegOf(*flat, quality, jpeg) && jpeg.size <= bugMaxBytes) return encoded("jpeg", jpeg, w, h);
    }
    // Tested after the qualities, so the first size within 200x200 still gets its full try. From
    // 1600x1200 the sizes run 1200x900, 900x675 and so on to 213x159 and 159x119, where the loop
    // gives up.
    if (w <= 200 && h <= 200) return std::unexpected(fail("image still larger than 1 MiB after scaling"));
    // Integer division rounds down, and a side of 1 would become 0 without the lower bound.
    w = std::max<std::int64_t>(1, w * 3 / 4);
    h = std::max<std::int64_t>(1, h * 3 / 4);
  }
}

// The bytes of an image file, refused from its recorded size when over 50 MiB. `shown` is the path as
// the messages name it.
std::expected<std::string, Failure> readImageFile(const std::string& path, const std::string& shown) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::unexpected(fail("image " + shown + ": no such file or it cannot be read"));
  }
  if (st.st_size > static_cast<off_t>(maxInput)) {
    return std::unexpected(fail("image " + shown + ": larger than 50 MB"));
  }
  // Only a regular file is opened and read: a FIFO or a device would block, act or never end. The open
  // file is checked again, since the path may have changed in between.
  const auto unreadable = [&] { return std::unexpected(fail("image " + shown + ": it cannot be read")); };
  if (!S_ISREG(st.st_mode)) return unreadable();
  // O_NONBLOCK keeps the open from waiting should the path have become a FIFO with no writer, and
  // O_NOCTTY keeps a terminal from becoming the controlling one. The fstat() that follows
  // overwrites `st`, so the later size check and read bound describe the opened file.
  files::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return unreadable();
  if (st.st_size > static_cast<off_t>(maxInput)) return std::unexpected(fail("image " + shown + ": larger than 50 MB"));
  std::string bytes;
  // One byte more than allowed tells a file that grew past the limit since it was measured.
  if (!regular_file::readUpTo(file.get(), static_cast<std::size_t>(st.st_size) + 1, bytes)) return unreadable();
  // The read bound exceeds maxInput only for a file measured at exactly 52428800 bytes; one
  // further byte then leads to this refusal.
  if (bytes.size() > maxInput) return std::unexpected(fail("image " + shown + ": larger than 50 MB"));
  return bytes;
}

std::optional<std::string> realPath(const std::string& path) {
  // With a null buffer realpath() allocates the result itself, and the caller must release it with
  // free().
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// A file name may hold any bytes, while the messages are meant to be valid UTF-8.
std::string printable(std::string_view path) {
  return text::isValidUTF8(path) ? std::string(path) : text::repairUTF8(path);
}

}  // namespace

bool isImagePath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".png" is no image path while "a.PNG"
  // is. Only the part after the last slash counts, so "shots.png/notes" is none either.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

Result prepare(std::string_view data) {
  const auto found = header(data);
  if (!found) return std::unexpected(fail(std::string(notAnImage)));
  // Comes before anything that decodes, and it also bounds the numbers fitted() multiplies.
  if (auto tooMany = checkPixels(*found)) return std::unexpected(*tooMany);
  if (found->width > maxSide || found->height > maxSide) {
    const auto [w, h] = fitted(found->width, found->height, maxSide);
    return reencode(data, *found, w, h);
  }
  // Small enough in pixels but too heavy in bytes: redrawn at its own size, so only the encoding
  // changes. Neither redrawing path needs decodeCheck(), since drawn() itself fails on damaged
  // data.
  if (data.size() > maxBytes) return reencode(data, *found, found->width, found->height);
  if (auto bad = decodeCheck(data, *found)) return std::unexpected(*bad);
  return asIs(data, *found);
}

Result prepareFile(const std::filesystem::path& file) {
  const std::string path = file.string();
  const std::string shown = printable(path);
  auto bytes = readImageFile(path, shown);
  if (!bytes) return std::unexpected(bytes.error());
  auto prepared = prepare(*bytes);
  if (!prepared) return std::unexpected(fail("image " + shown + ": " + prepared.error().message));
  return prepared;
}

Result prepareBug(std::string_view data) {
  const auto found = header(data);
  if (!found) return std::unexpected(fail(std::string(notAnImage)));
  if (auto tooMany = checkPixels(*found)) return std::unexpected(*tooMany);
  if (auto bad = decodeCheck(data, *found)) return std::unexpected(*bad);
  // GIF is not in bugKept, so it becomes a JPEG of its first image whatever its byte size.
  const bool kept = std::find(bugKept.begin(), bugKept.end(), found->format) != bugKept.end();
  if (kept && data.size() <= bugMaxBytes) return asIs(data, *found);
  std::int64_t w = found->width, h = found->height;
  if (w > bugMaxSide || h > bugMaxSide) std::tie(w, h) = fitted(w, h, bugMaxSide);
  return bugJPEG(data, *found, w, h);
}

Result prepareBug(std::string_view path, const ToolContext& context) {
  const std::string resolved = context.resolve(path).string();
  const auto real = realPath(resolved);
  // Both the path as resolved and the place its links lead to are tested, before the file is
  // opened. When realPath() finds nothing, only the first test applies, and readImageFile()
  // reports a missing file.
  if (context.readDenied(resolved) || (real && *real != resolved && context.readDenied(*real))) {
    return std::unexpected(fail("image " + printable(path) + ": denied by a Read rule"));
  }
  const std::string shown = printable(resolved);
  auto bytes = readImageFile(resolved, shown);
  if (!bytes) return std::unexpected(bytes.error());
  auto prepared = prepareBug(*bytes);
  if (!prepared) return std::unexpected(fail("image " + shown + ": " + prepared.error().message));
  return prepared;
}

}  // namespace quv::image_prep
