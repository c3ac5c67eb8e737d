# The dependencies of the Windows cross build, made from Debian's sources:
# hidapi's Windows backend, libmosquitto, Asio's headers alone, and GoogleTest.

# hidapi: windows/hid.c from Debian's source package, unpacked by
# scripts/deps. It loads hid.dll and cfgmgr32.dll itself at run time.
if(DEFINED ENV{LORIMET_CACHE})
  set(cache_dir "$ENV{LORIMET_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(cache_dir "$ENV{XDG_CACHE_HOME}/lorimet")
else()
  set(cache_dir "$ENV{HOME}/.cache/lorimet")
endif()
set(LORIMET_HIDAPI_SOURCE_DIR "${cache_dir}/hidapi" CACHE PATH
    "hidapi's source tree (scripts/deps unpacks Debian's)")
if(NOT EXISTS ${LORIMET_HIDAPI_SOURCE_DIR}/windows/hid.c)
  message(FATAL_ERROR "No hidapi source in ${LORIMET_HIDAPI_SOURCE_DIR}: run scripts/deps")
endif()
enable_language(C)
add_library(lorimet_hidapi_windows STATIC ${LORIMET_HIDAPI_SOURCE_DIR}/windows/hid.c)
target_include_directories(lorimet_hidapi_windows SYSTEM PUBLIC
  ${LORIMET_HIDAPI_SOURCE_DIR}/hidapi ${LORIMET_HIDAPI_SOURCE_DIR}/windows)
# Not our code: its warnings are not ours to fix.
target_compile_options(lorimet_hidapi_windows PRIVATE -w)
add_library(lorimet::hidapi ALIAS lorimet_hidapi_windows)

# libmosquitto: the static client library with the OpenSSL it takes TLS
# from, both cross-built from Debian's sources by scripts/windows-mosquitto.
# Asked at every configure, so that a new source version is taken up.
set(LORIMET_MOSQUITTO_PREFIX "" CACHE PATH "libmosquitto for Windows (empty: the one scripts/windows-mosquitto built)")
set(mosquitto_prefix "${LORIMET_MOSQUITTO_PREFIX}")
if(NOT mosquitto_prefix)
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/windows-mosquitto" --prefix
                  OUTPUT_VARIABLE mosquitto_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE mosquitto_rc)
  if(NOT mosquitto_rc EQUAL 0)
    message(FATAL_ERROR "No libmosquitto for Windows built yet: run scripts/deps (or scripts/windows-mosquitto)")
  endif()
endif()
set(LORIMET_MOSQUITTO_DIR "${mosquitto_prefix}")  # for its licence in the ZIP
add_library(lorimet::mosquitto STATIC IMPORTED)
set_target_properties(lorimet::mosquitto PROPERTIES
  IMPORTED_LOCATION ${mosquitto_prefix}/lib/libmosquitto_static.a
  INTERFACE_INCLUDE_DIRECTORIES ${mosquitto_prefix}/include
  INTERFACE_COMPILE_DEFINITIONS LIBMOSQUITTO_STATIC
  INTERFACE_LINK_LIBRARIES
    "${mosquitto_prefix}/lib/libssl.a;${mosquitto_prefix}/lib/libcrypto.a;ws2_32;crypt32;gdi32;advapi32;user32;Threads::Threads")

# Asio: a folder with only its headers, since /usr/include as a whole holds
# the build machine's C library headers.
set(asio_dir ${CMAKE_BINARY_DIR}/asio-include)
if(NOT EXISTS ${asio_dir}/asio.hpp)
  find_file(asio_hpp asio.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  get_filename_component(asio_root ${asio_hpp} DIRECTORY)
  file(MAKE_DIRECTORY ${asio_dir})
  file(CREATE_LINK ${asio_root}/asio.hpp ${asio_dir}/asio.hpp SYMBOLIC)
  file(CREATE_LINK ${asio_root}/asio ${asio_dir}/asio SYMBOLIC)
endif()
set(ASIO_INCLUDE_DIR ${asio_dir} CACHE PATH "Asio's headers" FORCE)

# CLI11 (header-only) the same way.
set(cli11_dir ${CMAKE_BINARY_DIR}/cli11-include)
if(NOT EXISTS ${cli11_dir}/CLI)
  find_path(cli11_root CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${cli11_dir})
  file(CREATE_LINK ${cli11_root}/CLI ${cli11_dir}/CLI SYMBOLIC)
endif()
set(CLI11_INCLUDE_DIR ${cli11_dir} CACHE PATH "CLI11's headers" FORCE)

# GoogleTest from the sources Debian's googletest package ships; it makes
# the GTest:: targets that find_package would.
if(LORIMET_TESTS)
  set(LORIMET_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${LORIMET_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(GTest_FOUND TRUE)
endif()
