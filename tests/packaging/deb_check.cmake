# Builds the Debian package with cpack and checks what it holds and what it declares.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" programs "${PROGRAMS}")

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("SKIPPED: dpkg-deb and dpkg-shlibdeps (Debian's dpkg-dev) are needed to build the package")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake
                        -B ${WORK_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs ${WORK_DIR}/lorimet_*.deb)
list(LENGTH debs count)
if(NOT rc EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack (exit ${rc}) made ${count} lorimet_*.deb:\n${out}")
endif()

execute_process(COMMAND ${DPKG_DEB} -c ${debs} RESULT_VARIABLE rc OUTPUT_VARIABLE listing
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c ${debs} failed")
endif()
# One entry per line: mode, owner, size, date, time, path (links add " -> target").
string(REPLACE "\n" ";" entries "${listing}")
set(modes "")
set(paths "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^([-dl][-rwxsStT]+) .* (\\./[^ ]*)( -> .*)?$")
    list(APPEND paths ${CMAKE_MATCH_2})
    set(mode_of_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  else()
    message(SEND_ERROR "unexpected line from dpkg-deb -c: '${entry}'")
  endif()
endforeach()

foreach(path IN LISTS paths)
  if(NOT path MATCHES "^\\./(usr/.*)?$")
    message(SEND_ERROR "the package puts ${path} outside /usr")
  endif()
endforeach()

set(wanted
    ./usr/share/applications/lorimet.desktop
    ./usr/share/icons/hicolor/32x32/apps/lorimet.png
    ./usr/share/icons/hicolor/256x256/apps/lorimet.png
    ./usr/lib/udev/rules.d/70-lorimet-k8055.rules)
foreach(path IN LISTS wanted)
  if(NOT path IN_LIST paths)
    message(SEND_ERROR "the package lacks ${path}")
  elseif(NOT mode_of_${path} STREQUAL "-rw-r--r--")
    message(SEND_ERROR "${path} has mode ${mode_of_${path}}, not -rw-r--r--")
  endif()
endforeach()
foreach(program IN LISTS programs)
  set(path ./usr/bin/${program})
  if(NOT path IN_LIST paths)
    message(SEND_ERROR "the package lacks ${path}")
  elseif(NOT mode_of_${path} STREQUAL "-rwxr-xr-x")
    message(SEND_ERROR "${path} has mode ${mode_of_${path}}, not -rwxr-xr-x")
  endif()
endforeach()

execute_process(COMMAND ${DPKG_DEB} -f ${debs} Package Section Maintainer Depends
                OUTPUT_VARIABLE control)
foreach(field "Package: lorimet\n" "Section: electronics\n" "Maintainer: [^\n]+<[^>\n]+@[^>\n]+>\n"
        "Depends: [^\n]*libqt6widgets6" "Depends: [^\n]*libhidapi-hidraw0")
  if(NOT control MATCHES "${field}")
    message(SEND_ERROR "the package's control fields do not match '${field}':\n${control}")
  endif()
endforeach()
