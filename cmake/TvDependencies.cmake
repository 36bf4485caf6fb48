# The system libraries the project links, all from Debian packages (scripts/install-deps).
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS iostreams)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(EXPAT REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(LibLZMA REQUIRED)
find_package(Freetype REQUIRED)

find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(tv::tinyxml UNKNOWN IMPORTED)
set_target_properties(tv::tinyxml PROPERTIES
  IMPORTED_LOCATION ${TINYXML_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TINYXML_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-icu)

if(TV_BUILD_GUI)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv)
endif()

if(TV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # cpp-httplib: the HTTP servers that tests and the demo run on loopback.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(tv::httplib ALIAS PkgConfig::HTTPLIB)
  include(GoogleTest)
endif()

# libpng and giflib decode the same images as our decoders in the graphics tests and benchmarks,
# libspng too in the benchmarks; libpng also keeps the pictures the drawing tests compare with, and is
# the other side of the differential PNG fuzz target. Nothing under src/ links them.
if(TV_BUILD_TESTS OR TV_BUILD_BENCH OR TV_BUILD_FUZZ)
  find_package(PNG REQUIRED)
endif()
if(TV_BUILD_TESTS OR TV_BUILD_BENCH)
  find_package(GIF REQUIRED)
endif()

if(TV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
  add_library(tv::spng ALIAS PkgConfig::SPNG)
  # libraqm: the text layout benchmark's baseline.
  pkg_check_modules(RAQM REQUIRED IMPORTED_TARGET raqm)
endif()
