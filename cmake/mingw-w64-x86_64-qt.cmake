# The Windows cross build with the window: the static Qt that
# scripts/windows-qt builds, whose own toolchain file then loads ours.
# Qt's is needed: find-root settings alone do not make its packages visible.
get_filename_component(_lorimet_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT LORIMET_QT_PREFIX)
  execute_process(COMMAND "${_lorimet_root}/scripts/windows-qt" --prefix
                  OUTPUT_VARIABLE LORIMET_QT_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _lorimet_qt_rc)
  if(NOT _lorimet_qt_rc EQUAL 0)
    message(FATAL_ERROR "No Qt for Windows built yet: run scripts/deps (or scripts/windows-qt)")
  endif()
  set(LORIMET_QT_PREFIX "${LORIMET_QT_PREFIX}" CACHE PATH "The static Qt for Windows")
endif()
# try_compile projects run this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LORIMET_QT_PREFIX)
set(QT_CHAINLOAD_TOOLCHAIN_FILE "${_lorimet_root}/cmake/mingw-w64-x86_64.cmake")
include("${LORIMET_QT_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake")
