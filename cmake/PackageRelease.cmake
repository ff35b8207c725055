# Makes the release artefact of a build: cmake -DBUILD=<build folder> -DVERSION=<version> -DOUT=<folder>
# -P cmake/PackageRelease.cmake installs the build into a staging folder, writes VERSION beside bin/ and share/,
# packs the tree as OUT/quv-linux_<version>_x86_64.tar.gz (pax, names sorted, no owners) and lists its SHA-256
# in OUT/sha256sums.txt in sha256sum's form. The list is signed by the release owner afterwards
# (sha256sums.txt.sig); no key is in the repository. With -DINSTALLED=<folder> that folder is packed instead
# of an install of BUILD.
foreach(required VERSION OUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "PackageRelease: -D${required}=... is required")
  endif()
endforeach()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+(-dev\\.[0-9]+)?$")
  message(FATAL_ERROR "PackageRelease: \"${VERSION}\" is no release version (X.Y.Z or X.Y.Z-dev.N)")
endif()

set(name "quv-linux_${VERSION}_x86_64.tar.gz")
set(stage "${OUT}/stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
if(DEFINED INSTALLED)
  file(COPY "${INSTALLED}/" DESTINATION "${stage}" USE_SOURCE_PERMISSIONS)
else()
  if(NOT DEFINED BUILD)
    message(FATAL_ERROR "PackageRelease: -DBUILD=... or -DINSTALLED=... is required")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${stage}" --strip
                  RESULT_VARIABLE installed)
  if(NOT installed EQUAL 0)
    message(FATAL_ERROR "PackageRelease: the install into ${stage} failed")
  endif()
endif()
if(NOT EXISTS "${stage}/bin/quv" OR NOT EXISTS "${stage}/bin/quv-update-helper")
  message(FATAL_ERROR "PackageRelease: bin/quv and bin/quv-update-helper must be in the release")
endif()
file(WRITE "${stage}/VERSION" "${VERSION}\n")

file(GLOB_RECURSE entries RELATIVE "${stage}" LIST_DIRECTORIES false "${stage}/*")
list(SORT entries)
file(REMOVE "${OUT}/${name}" "${OUT}/sha256sums.txt")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${OUT}/${name}" --format=pax "--mtime=1970-01-01 00:00:00 UTC" -- ${entries}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "PackageRelease: packing ${name} failed")
endif()
file(SHA256 "${OUT}/${name}" digest)
file(WRITE "${OUT}/sha256sums.txt" "${digest}  ${name}\n")
file(REMOVE_RECURSE "${stage}")
message(STATUS "Packed ${OUT}/${name} and ${OUT}/sha256sums.txt; sign the list as sha256sums.txt.sig")
