# Outside libraries, each wrapped in one imported target named quv::<name>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(QUV_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(QUV_SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
pkg_check_modules(QUV_VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(QUV_SECRET REQUIRED IMPORTED_TARGET libsecret-1)

add_library(quv::icu ALIAS PkgConfig::QUV_ICU)
add_library(quv::simdjson ALIAS PkgConfig::QUV_SIMDJSON)
add_library(quv::vips ALIAS PkgConfig::QUV_VIPS)
add_library(quv::secret ALIAS PkgConfig::QUV_SECRET)

if(QUV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QUV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # The reference HTML parser of the page benchmark.
  pkg_check_modules(QUV_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  # The reference Markdown parser of the block parser's benchmark.
  pkg_check_modules(QUV_CMARK REQUIRED IMPORTED_TARGET libcmark)
endif()
