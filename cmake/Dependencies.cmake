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
# Grep's line prefilter (Hyperscan, block mode)
pkg_check_modules(QUV_HYPERSCAN REQUIRED IMPORTED_TARGET libhs)
add_library(quv::hyperscan ALIAS PkgConfig::QUV_HYPERSCAN)
add_library(quv::simdjson ALIAS PkgConfig::QUV_SIMDJSON)
add_library(quv::vips ALIAS PkgConfig::QUV_VIPS)
# The engine loads libvips itself when it first prepares an image and compiles against its headers only;
# quv::vips links it, for tests that draw their fixtures with it.
add_library(quv_vips_headers INTERFACE)
target_include_directories(quv_vips_headers SYSTEM INTERFACE ${QUV_VIPS_INCLUDE_DIRS})
target_compile_options(quv_vips_headers INTERFACE ${QUV_VIPS_CFLAGS_OTHER})
add_library(quv::vips_headers ALIAS quv_vips_headers)
add_library(quv::secret ALIAS PkgConfig::QUV_SECRET)
# YAML: the CI set-up proves that a .gitlab-ci.yml it edits still parses.
pkg_check_modules(QUV_YAMLCPP REQUIRED IMPORTED_TARGET yaml-cpp)
add_library(quv::yamlcpp ALIAS PkgConfig::QUV_YAMLCPP)
# The keyring code loads libsecret (and the GIO and GObject it brings) itself when it first reaches the Secret
# Service and compiles against its headers only; quv::secret links it, for tests that call it themselves.
add_library(quv_secret_headers INTERFACE)
target_include_directories(quv_secret_headers SYSTEM INTERFACE ${QUV_SECRET_INCLUDE_DIRS})
target_compile_options(quv_secret_headers INTERFACE ${QUV_SECRET_CFLAGS_OTHER})
# GLib itself, which the toolkit's event loop loads anyway, stays linked.
pkg_check_modules(QUV_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(quv_secret_headers INTERFACE PkgConfig::QUV_GLIB)
add_library(quv::secret_headers ALIAS quv_secret_headers)
# The network code loads libcurl itself when it first sends a request or parses a URL and compiles against its
# headers only; CURL::libcurl links it, for tests that call it themselves.
add_library(quv_curl_headers INTERFACE)
target_include_directories(quv_curl_headers SYSTEM INTERFACE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
add_library(quv::curl_headers ALIAS quv_curl_headers)
# The same for OpenSSL, which the network code loads when something is first signed, sealed or sent over TLS;
# OpenSSL::SSL and OpenSSL::Crypto link it, for tests that call it themselves.
add_library(quv_openssl_headers INTERFACE)
target_include_directories(quv_openssl_headers SYSTEM INTERFACE ${OPENSSL_INCLUDE_DIR})
add_library(quv::openssl_headers ALIAS quv_openssl_headers)
include(${CMAKE_CURRENT_LIST_DIR}/TreeSitter.cmake)

if(QUV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The reference of the inline Markdown parser's differential test (GitHub's cmark with strikethrough).
  pkg_check_modules(QUV_CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
endif()
if(QUV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # The reference HTML parser of the page benchmark.
  pkg_check_modules(QUV_XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  # The reference Markdown parser of the block parser's benchmark.
  pkg_check_modules(QUV_CMARK REQUIRED IMPORTED_TARGET libcmark)
endif()

# The app: Qt 6.4 (QtCore for the model; QtGui, QtDBus and QtSvg for the platform services, QtWidgets for the
# views, QtTest for driving them in tests), QCoro's coroutine tasks, GIO for the network monitor and libvterm
# for the terminal.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui DBus Svg Widgets WebEngineWidgets Test)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core DBus)
# What of Qt the model may link (the "model.qtcore" test): QtCore, QCoro's core and what they link themselves.
set(QUV_MODEL_QT_ALLOWED Qt6::Core Qt6::Platform QCoro6::Core QCoro6::Coro)
# fontconfig, which Qt's font database sits on: the program sets it up early (app/platform/font_warmup).
pkg_check_modules(QUV_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
add_library(quv::fontconfig ALIAS PkgConfig::QUV_FONTCONFIG)
pkg_check_modules(QUV_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_library(quv::gio ALIAS PkgConfig::QUV_GIO)
# The network monitor loads GIO itself, on the thread that sets it up, and compiles against its headers only.
add_library(quv_gio_headers INTERFACE)
target_include_directories(quv_gio_headers SYSTEM INTERFACE ${QUV_GIO_INCLUDE_DIRS})
target_compile_options(quv_gio_headers INTERFACE ${QUV_GIO_CFLAGS_OTHER})
target_link_libraries(quv_gio_headers INTERFACE PkgConfig::QUV_GLIB)
add_library(quv::gio_headers ALIAS quv_gio_headers)
if(QUV_SANITIZE STREQUAL "fuzzer")
  # The fuzz targets run over the emulator built from its source with the sanitizers.
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fuzz/libvterm ${PROJECT_BINARY_DIR}/fuzz-libvterm)
  add_library(quv::vterm ALIAS quv_fuzz_vterm)
else()
  pkg_check_modules(QUV_VTERM REQUIRED IMPORTED_TARGET vterm)
  add_library(quv::vterm ALIAS PkgConfig::QUV_VTERM)
endif()
