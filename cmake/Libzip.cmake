# libzip, which base/Zip.cpp reads archives with, as the target velmora_libzip.
#
# On Linux it is Debian's libzip-dev, found with pkg-config (its CMake package also names the
# programs of libzip-tools, and fails where they are not installed). The Windows program links it
# statically, so that no DLL has to lie beside velmora.exe, and the fuzz targets need it built with
# their instrumentation to see inside it: both build it here, at build time, from the source of
# Debian's own package of the same libzip, which scripts/setup unpacks. That build has zlib only:
# no bzip2, xz or encryption, which no APK uses.
if(WIN32 OR VELMORA_FUZZ)
  set(from_source_default ON)
else()
  set(from_source_default OFF)
endif()
option(VELMORA_LIBZIP_FROM_SOURCE "Build libzip from its source (VELMORA_LIBZIP_SOURCE) instead of using the system's"
       ${from_source_default})

add_library(velmora_libzip INTERFACE)

if(NOT VELMORA_LIBZIP_FROM_SOURCE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip>=1.7)
  target_link_libraries(velmora_libzip INTERFACE PkgConfig::LIBZIP)
  return()
endif()

set(VELMORA_LIBZIP_SOURCE /usr/local/src/velmora/libzip
    CACHE PATH "libzip's source, where scripts/setup unpacks Debian's source package")
if(NOT EXISTS ${VELMORA_LIBZIP_SOURCE}/CMakeLists.txt OR NOT EXISTS ${VELMORA_LIBZIP_SOURCE}/lib/zip.h)
  message(FATAL_ERROR "No libzip source in ${VELMORA_LIBZIP_SOURCE}: run scripts/setup as root, "
                      "or set VELMORA_LIBZIP_SOURCE")
endif()

enable_language(C)
if(WIN32)
  # Debian's libz-mingw-w64-dev: its static library, not the DLL's import library.
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

set(libzip_flags "${CMAKE_C_FLAGS}")
if(VELMORA_FUZZ)
  list(JOIN VELMORA_FUZZ_COMPILE_OPTIONS " " fuzz_flags)
  string(APPEND libzip_flags " ${fuzz_flags}")
endif()
set(libzip_build_type ${CMAKE_BUILD_TYPE})
if(NOT libzip_build_type)
  set(libzip_build_type Release)
endif()

# Installed into the build folder: the library and its two public headers, nothing else of its.
set(libzip_prefix ${PROJECT_BINARY_DIR}/libzip)
set(libzip_library ${libzip_prefix}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}zip${CMAKE_STATIC_LIBRARY_SUFFIX})
include(ExternalProject)
ExternalProject_Add(velmora_libzip_build
  SOURCE_DIR ${VELMORA_LIBZIP_SOURCE}
  PREFIX ${PROJECT_BINARY_DIR}/libzip-build
  INSTALL_DIR ${libzip_prefix}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_C_FLAGS=${libzip_flags}
    -DCMAKE_BUILD_TYPE=${libzip_build_type}
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_INSTALL_INCLUDEDIR=include
    -DBUILD_SHARED_LIBS=OFF
    -DZLIB_INCLUDE_DIR=${ZLIB_INCLUDE_DIR}
    -DZLIB_LIBRARY=${ZLIB_LIBRARY}
    -DENABLE_BZIP2=OFF
    -DENABLE_LZMA=OFF
    -DENABLE_COMMONCRYPTO=OFF
    -DENABLE_GNUTLS=OFF
    -DENABLE_MBEDTLS=OFF
    -DENABLE_OPENSSL=OFF
    -DENABLE_WINDOWS_CRYPTO=OFF
    -DBUILD_TOOLS=OFF
    -DBUILD_REGRESS=OFF
    -DBUILD_EXAMPLES=OFF
    -DBUILD_DOC=OFF
  BUILD_BYPRODUCTS ${libzip_library}
  LOG_CONFIGURE ON
  LOG_BUILD ON
  LOG_INSTALL ON
  LOG_OUTPUT_ON_FAILURE ON)

# The include folder is named by the target before the build fills it.
file(MAKE_DIRECTORY ${libzip_prefix}/include)
add_library(velmora_libzip_static STATIC IMPORTED)
set_target_properties(velmora_libzip_static PROPERTIES
  IMPORTED_LOCATION ${libzip_library}
  INTERFACE_INCLUDE_DIRECTORIES ${libzip_prefix}/include
  INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;$<$<BOOL:${WIN32}>:advapi32>")
add_dependencies(velmora_libzip_static velmora_libzip_build)
target_link_libraries(velmora_libzip INTERFACE velmora_libzip_static)
