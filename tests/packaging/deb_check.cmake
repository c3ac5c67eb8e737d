# Builds the two Debian packages with cpack and checks what each holds and declares:
# lorimet-tools (no window, no Qt Gui) and lorimet (the window, on top of lorimet-tools).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" programs "${PROGRAMS}")

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(GZIP gzip)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS OR NOT GZIP)
  message("SKIPPED: dpkg-deb, dpkg-shlibdeps (Debian's dpkg-dev) and gzip are needed to build the packages")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake
                        -B ${WORK_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT rc EQUAL 0 OR NOT count EQUAL 2)
  message(FATAL_ERROR "cpack (exit ${rc}) made ${count} packages, not 2:\n${out}")
endif()

# Reads one package: paths_<pkg> and mode_<pkg>_<path> from its listing, control_<pkg>.
macro(read_package pkg)
  file(GLOB deb_${pkg} ${WORK_DIR}/${pkg}_*.deb)
  if(NOT deb_${pkg})
    message(FATAL_ERROR "cpack made no ${pkg}_*.deb: ${debs}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} -c ${deb_${pkg}} RESULT_VARIABLE rc OUTPUT_VARIABLE listing
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -c ${deb_${pkg}} failed")
  endif()
  # One entry per line: mode, owner, size, date, time, path (links add " -> target").
  string(REPLACE "\n" ";" entries "${listing}")
  set(paths_${pkg} "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^([-dl][-rwxsStT]+) ([^ ]+) .* (\\./[^ ]*)( -> .*)?$")
      list(APPEND paths_${pkg} ${CMAKE_MATCH_3})
      set(mode_${pkg}_${CMAKE_MATCH_3} ${CMAKE_MATCH_1})
      if(NOT CMAKE_MATCH_2 STREQUAL "root/root")
        message(SEND_ERROR "${pkg}: ${CMAKE_MATCH_3} belongs to ${CMAKE_MATCH_2}, not root/root")
      endif()
    else()
      message(SEND_ERROR "unexpected line from dpkg-deb -c: '${entry}'")
    endif()
  endforeach()
  execute_process(COMMAND ${DPKG_DEB} -f ${deb_${pkg}} Package Version Section Maintainer Depends
                          Description
                  OUTPUT_VARIABLE control_${pkg})
endmacro()

# expect(pkg mode path...): each path is in pkg with that mode.
function(expect pkg mode)
  foreach(path IN LISTS ARGN)
    if(NOT path IN_LIST paths_${pkg})
      message(SEND_ERROR "${pkg} lacks ${path}")
    elseif(NOT mode_${pkg}_${path} STREQUAL mode)
      message(SEND_ERROR "${pkg}: ${path} has mode ${mode_${pkg}_${path}}, not ${mode}")
    endif()
  endforeach()
endfunction()

read_package(lorimet-tools)
read_package(lorimet)

foreach(pkg lorimet-tools lorimet)
  foreach(path IN LISTS paths_${pkg})
    if(NOT path MATCHES "^\\./(usr/.*)?$")
      message(SEND_ERROR "${pkg} puts ${path} outside /usr")
    endif()
  endforeach()
endforeach()
# dpkg refuses a second package that brings a file the first one owns.
foreach(path IN LISTS paths_lorimet)
  if(path IN_LIST paths_lorimet-tools AND NOT path MATCHES "/$")
    message(SEND_ERROR "${path} is in both packages")
  endif()
endforeach()

set(tools_doc ./usr/share/doc/lorimet-tools)
set(desktop_doc ./usr/share/doc/lorimet)
expect(lorimet-tools -rw-r--r--
       ./usr/lib/udev/rules.d/70-lorimet-k8055.rules
       ./usr/lib/systemd/system/brevant-run@.service
       ./usr/lib/sysusers.d/lorimet.conf
       ./usr/share/bash-completion/completions/brevant-run
       ./usr/share/bash-completion/completions/brevant-check
       ./usr/share/man/man1/brevant-run.1.gz ./usr/share/man/man1/brevant-check.1.gz
       ./usr/share/man/man5/lorimet-sequence.5.gz ./usr/share/man/man5/lorimet.ini.5.gz
       ${tools_doc}/copyright ${tools_doc}/changelog.Debian.gz ${tools_doc}/README.md.gz)
expect(lorimet -rw-r--r--
       ./usr/share/applications/lorimet.desktop
       ./usr/share/icons/hicolor/scalable/apps/lorimet.svg
       ./usr/share/man/man1/brevant.1.gz
       ${desktop_doc}/copyright ${desktop_doc}/changelog.Debian.gz)
foreach(size 16 24 32 48 64 128 256)
  expect(lorimet -rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/lorimet.png)
endforeach()
foreach(program IN LISTS programs)
  if(program STREQUAL "brevant")
    expect(lorimet -rwxr-xr-x ./usr/bin/${program})
  else()
    expect(lorimet-tools -rwxr-xr-x ./usr/bin/${program})
  endif()
endforeach()
if("${tools_doc}/README.md" IN_LIST paths_lorimet-tools)
  message(SEND_ERROR "lorimet-tools holds the README uncompressed too")
endif()

# The tools run where no display library is installed; the window brings its own.
set(version "[0-9]+\\.[0-9]+\\.[0-9]+-[0-9]+")
foreach(rule
    "lorimet-tools;Package: lorimet-tools\n" "lorimet-tools;Version: ${version}\n"
    "lorimet-tools;Depends: [^\n]*libqt6core6" "lorimet-tools;Depends: [^\n]*libhidapi-hidraw0"
    "lorimet-tools;Depends: ([^\n]*, )?adduser(,|\n)"
    "lorimet;Package: lorimet\n" "lorimet;Depends: [^\n]*lorimet-tools \\(= ${version}\\)"
    "lorimet;Depends: [^\n]*libqt6widgets6")
  list(GET rule 0 pkg)
  list(GET rule 1 field)
  if(NOT control_${pkg} MATCHES "${field}")
    message(SEND_ERROR "${pkg}: control fields do not match '${field}':\n${control_${pkg}}")
  endif()
endforeach()
if(control_lorimet-tools MATCHES "libqt6(gui|widgets)6")
  message(SEND_ERROR "lorimet-tools depends on Qt Gui or Widgets:\n${control_lorimet-tools}")
endif()
foreach(pkg lorimet-tools lorimet)
  foreach(field "Section: electronics\n" "Maintainer: [^\n]+<[^>\n]+@[^>\n]+>\n"
          "Description: [^\n]+\n [^\n]+")
    if(NOT control_${pkg} MATCHES "${field}")
      message(SEND_ERROR "${pkg}: control fields do not match '${field}':\n${control_${pkg}}")
    endif()
  endforeach()
endforeach()
string(REGEX MATCH "Description: [^\n]+" summary_tools "${control_lorimet-tools}")
string(REGEX MATCH "Description: [^\n]+" summary_desktop "${control_lorimet}")
if(summary_tools STREQUAL summary_desktop)
  message(SEND_ERROR "both packages have the summary '${summary_tools}'")
endif()
string(REGEX MATCH "Version: ([^\n]+)" _ "${control_lorimet-tools}")
set(package_version ${CMAKE_MATCH_1})

execute_process(COMMAND ${DPKG_DEB} -e ${deb_lorimet-tools} ${WORK_DIR}/control-tools)
foreach(script postinst prerm postrm)
  set(file ${WORK_DIR}/control-tools/${script})
  execute_process(COMMAND test -x ${file} RESULT_VARIABLE not_executable)
  if(not_executable)
    message(SEND_ERROR "lorimet-tools has no executable ${script}")
  endif()
endforeach()

# The copyright file names the licence of everything compiled in (CLI11's headers too), and
# each licence a Files: stanza names has its text in a stand-alone License: paragraph.
file(READ ${SOURCE_DIR}/packaging/debian/copyright copyright)
if(NOT copyright MATCHES "\nFiles: [^\n]*CLI11[^\n]*\nCopyright: [^\n]+\nLicense: BSD-3-clause\n")
  message(SEND_ERROR "copyright: no Files: stanza for CLI11 under BSD-3-clause")
endif()
string(REGEX MATCHALL "\nFiles: [^\n]+\nCopyright: [^\n]+\nLicense: [^\n]+" stanzas "${copyright}")
foreach(stanza IN LISTS stanzas)
  string(REGEX REPLACE ".*License: " "" licence "${stanza}")
  if(NOT copyright MATCHES "\n\nLicense: ${licence}\n ")
    message(SEND_ERROR "copyright: the licence ${licence} has no text of its own")
  endif()
endforeach()

# The documents as installed: the same bytes as in the tree, gzip -9n (no name, no time).
foreach(pkg lorimet-tools lorimet)
  set(root ${WORK_DIR}/root-${pkg})
  execute_process(COMMAND ${DPKG_DEB} -x ${deb_${pkg}} ${root} RESULT_VARIABLE rc)
  set(doc ${root}/usr/share/doc/${pkg})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/packaging/debian/copyright
                          ${doc}/copyright RESULT_VARIABLE differs)
  if(differs)
    message(SEND_ERROR "${pkg}: copyright is not packaging/debian/copyright")
  endif()
  set(gz_files "changelog.Debian.gz;${SOURCE_DIR}/packaging/debian/changelog")
  set(pages brevant.1)
  if(pkg STREQUAL "lorimet-tools")
    list(APPEND gz_files "README.md.gz;${SOURCE_DIR}/README.md")
    set(pages brevant-run.1 brevant-check.1 lorimet-sequence.5 lorimet.ini.5)
  endif()
  # A man page is built, not copied: the one the build made.
  foreach(page IN LISTS pages)
    string(REGEX REPLACE ".*\\." "" section ${page})
    list(APPEND gz_files "../../man/man${section}/${page}.gz;${BUILD_DIR}/src/tools/man/${page}")
  endforeach()
  while(gz_files)
    list(POP_FRONT gz_files gz source)
    # Header: magic, method 8, flags (no name), mtime 0.
    file(READ ${doc}/${gz} header LIMIT 8 HEX)
    if(NOT header STREQUAL "1f8b080000000000")
      message(SEND_ERROR "${pkg}: ${gz} is not gzip -n (header ${header})")
    endif()
    execute_process(COMMAND ${GZIP} -dc ${doc}/${gz} OUTPUT_FILE ${WORK_DIR}/unpacked RESULT_VARIABLE rc)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${source} ${WORK_DIR}/unpacked
                    RESULT_VARIABLE differs)
    if(NOT rc EQUAL 0 OR differs)
      message(SEND_ERROR "${pkg}: ${gz} does not unpack to ${source}")
    endif()
  endwhile()
  file(STRINGS ${SOURCE_DIR}/packaging/debian/changelog first LIMIT_COUNT 1)
  if(NOT first MATCHES "^lorimet \\(${package_version}\\) ")
    message(SEND_ERROR "the changelog's first entry '${first}' is not for version ${package_version}")
  endif()
endforeach()
