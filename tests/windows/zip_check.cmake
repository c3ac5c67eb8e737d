# The ZIP for Windows users: the window, the two tools, the licence, the licences of
# what is linked in, the Windows README and the samples at its top; the programs need
# no DLL but Windows' own, and the tools in it work on its samples (under Wine).
# -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DWINE -DOBJDUMP
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${WORK_DIR}
                WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${out}")
endif()
file(GLOB zips ${WORK_DIR}/*.zip)
list(LENGTH zips n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "not one ZIP in ${WORK_DIR}: ${zips}")
endif()
file(ARCHIVE_EXTRACT INPUT ${zips} DESTINATION ${WORK_DIR}/unpacked)

# One top folder named after the package, holding exactly these.
file(GLOB top LIST_DIRECTORIES true ${WORK_DIR}/unpacked/*)
list(LENGTH top n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "the ZIP has not one top folder: ${top}")
endif()
file(GLOB_RECURSE got RELATIVE ${top} ${top}/*)
file(GLOB samples RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/samples/*.txt)
set(want LICENSE.txt README.txt THIRD-PARTY-LICENSES.txt brevant.exe brevant-check.exe brevant-run.exe
    ${samples})
list(SORT got)
list(SORT want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the ZIP holds\n  ${got}\nnot\n  ${want}")
endif()

# Only the system's DLLs: Qt, libstdc++, libgcc and winpthreads are linked in.
set(system_dlls advapi32 cfgmgr32 comctl32 comdlg32 dwmapi gdi32 imm32 kernel32 msvcrt ole32
    oleaut32 setupapi shcore shell32 shlwapi user32 userenv uxtheme version winmm ws2_32 mswsock
    wtsapi32 netapi32 mpr d3d9 d3d11 dxgi dwrite d2d1 authz)
foreach(exe brevant brevant-check brevant-run)
  execute_process(COMMAND ${OBJDUMP} -p ${top}/${exe}.exe OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${exe}.exe failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
  foreach(name ${names})
    string(REGEX REPLACE "DLL Name: (.+)\\.[dD][lL][lL]$" "\\1" dll "${name}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
      message(FATAL_ERROR "${exe}.exe needs ${name}, which is not Windows' own")
    endif()
  endforeach()
endforeach()

# The window's file carries its icon and version for Explorer's properties.
file(STRINGS ${top}/brevant.exe version ENCODING UTF-16LE REGEX "^[0-9]+\\.[0-9]+\\.[0-9]+$")
file(STRINGS ${top}/brevant.exe description ENCODING UTF-16LE REGEX "FileDescription|ProductVersion")
if(NOT version OR NOT description)
  message(FATAL_ERROR "brevant.exe has no version information")
endif()
execute_process(COMMAND ${OBJDUMP} -h ${top}/brevant.exe OUTPUT_VARIABLE sections)
if(NOT sections MATCHES "\\.rsrc")
  message(FATAL_ERROR "brevant.exe has no resources")
endif()

# Each part linked in has its licence in the file, and every text is in CR LF lines.
file(READ ${top}/THIRD-PARTY-LICENSES.txt licences)
foreach(part "hidapi" "libmosquitto [0-9.]+.* \\(brevant-run.exe\\): Eclipse Distribution License"
             "OpenSSL 3[0-9.]+.* \\(brevant-run.exe\\): Apache License 2.0" "CLI11" "MinGW-w64 runtime and winpthreads" "GCC Runtime Library Exception"
             "Qt [0-9.]+ \\(brevant.exe\\): LGPL 3" "GNU LESSER GENERAL PUBLIC LICENSE")
  if(NOT licences MATCHES "${part}")
    message(FATAL_ERROR "THIRD-PARTY-LICENSES.txt has no ${part}")
  endif()
endforeach()
foreach(text LICENSE.txt README.txt THIRD-PARTY-LICENSES.txt)
  # CMake's strings drop CRs: the build machine's grep looks.
  execute_process(COMMAND grep -qaPv "\\r$" ${top}/${text} RESULT_VARIABLE bare)
  if(bare EQUAL 0)
    message(FATAL_ERROR "${text}: a line without CR LF")
  endif()
endforeach()

foreach(sample ${samples})
  execute_process(COMMAND ${WINE} ${top}/brevant-check.exe ${top}/${sample}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^Ready\r?\n")
    message(FATAL_ERROR "brevant-check.exe from the ZIP on ${sample}: exit ${rc}\n${out}${err}")
  endif()
endforeach()
message(STATUS "${zips}: ${got}")
