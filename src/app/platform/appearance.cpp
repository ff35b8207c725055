/*
 * Stores the new scheme before emitting, so that slots calling resolve() already get its colours.
 */
#include "app/platform/appearance.h"

namespace quv::app {

void Appearance::report(ColorScheme scheme) {
  if (scheme == scheme_) return;
  scheme_ = scheme;
  emit schemeChanged(scheme);
}

}  // namespace quv::app
