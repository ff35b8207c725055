/*
 * Decodes base64 images on request and keeps their pixels in one shared cache that drops the least
 * recently used first.
 */
#include "app/chat/thumbnails.h"

#include <QtCore/QByteArray>
#include <QtCore/QCache>

#include "app/model/runtime/main_thread.h"

namespace quv::app::thumbnails {
namespace {

struct Cache {
  QCache<std::uint64_t, QImage> images{static_cast<qsizetype>(kBytes)};
  std::size_t decodes = 0;
};

Cache& cache() {
  static Cache shared;
  return shared;
}

}  // namespace

std::optional<QImage> image(std::uint64_t key, std::string_view base64) {
  QUV_REQUIRE_MAIN_THREAD();
  Cache& c = cache();
  // The cache owns the object and may delete it at a later insert, so a copy is returned; QImage
  // copies share their pixels.
  if (const QImage* found = c.images.object(key)) return *found;
  ++c.decodes;
  const auto decoded = QByteArray::fromBase64Encoding(
      QByteArray::fromRawData(base64.data(), static_cast<qsizetype>(base64.size())),
      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  QImage picture;
  if (!picture.loadFromData(*decoded) || picture.isNull()) return std::nullopt;
  const qsizetype cost = std::max<qsizetype>(1, picture.sizeInBytes());
  // The cache takes ownership, and deletes at once an image that costs more than its limit; the
  // caller still gets `picture`.
  c.images.insert(key, new QImage(picture), cost);
  return picture;
}

std::size_t decodes() { return cache().decodes; }

void resetForTesting() {
  cache().images.clear();
  cache().decodes = 0;
}

}  // namespace quv::app::thumbnails
