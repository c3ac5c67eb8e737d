# Writes THIRD-PARTY-LICENSES.txt for the Windows ZIP: what is linked into
# the .exe files and under which terms, from the licence files of the very
# sources and packages that were built in.
# -DOUT -DHIDAPI_SOURCE_DIR -DMOSQUITTO_DIR -DQT_PREFIX -DQT_VERSION -DLICENSES (base-files' common-licenses)
set(sections
  "hidapi (all programs): BSD licence, as chosen from its three|${HIDAPI_SOURCE_DIR}/LICENSE-bsd.txt"
  "CLI11 (brevant-run.exe, brevant-check.exe): BSD-3-Clause|/usr/share/doc/libcli11-dev/copyright"
  "MinGW-w64 runtime and winpthreads (all programs)|/usr/share/doc/mingw-w64-x86-64-dev/copyright"
  "GCC runtime: libgcc and libstdc++ (all programs), GPL 3 with the GCC Runtime Library Exception|/usr/share/doc/gcc-mingw-w64-base/copyright")
if(MOSQUITTO_DIR)
  file(STRINGS "${MOSQUITTO_DIR}/version.txt" mosquitto_version LIMIT_COUNT 1)
  list(APPEND sections
    "libmosquitto ${mosquitto_version} (brevant-run.exe): Eclipse Distribution License 1.0, as chosen from its two (EPL 2.0, EDL 1.0)|${MOSQUITTO_DIR}/edl-v10")
  if(EXISTS "${MOSQUITTO_DIR}/openssl-version.txt")
    file(STRINGS "${MOSQUITTO_DIR}/openssl-version.txt" openssl_version LIMIT_COUNT 1)
    list(APPEND sections
      "OpenSSL ${openssl_version} (brevant-run.exe): Apache License 2.0|${MOSQUITTO_DIR}/openssl-LICENSE.txt")
  endif()
endif()
if(QT_PREFIX)
  list(APPEND sections
    "Qt ${QT_VERSION} (brevant.exe): LGPL 3, with Debian's account of its parts and bundled libraries|/usr/share/doc/qt6-base-dev/copyright"
    "GNU Lesser General Public License, version 3|${LICENSES}/LGPL-3"
    "GNU General Public License, version 3 (which the LGPL 3 builds on)|${LICENSES}/GPL-3")
endif()

set(rule "================================================================================")
string(CONCAT text
  "Third-party software in these programs\n\n"
  "The programs are linked statically: each .exe holds the libraries below.\n")
if(QT_PREFIX)
  string(CONCAT text "${text}\n"
    "brevant.exe holds Qt ${QT_VERSION} (Core, Gui, Widgets and the windows platform\n"
    "plugin), built unmodified from Debian's qt6-base source package, version\n"
    "${QT_VERSION}, under the GNU LGPL version 3. You may replace Qt with a version\n"
    "of your own: the complete source of Lorimet (MIT licence) and the script that\n"
    "builds this Qt (scripts/windows-qt) are on the developer's web site; build Qt\n"
    "your way, then build Lorimet against it with\n"
    "  cmake --preset windows -DLORIMET_QT_PREFIX=YOUR_QT_PREFIX\n"
    "  cmake --build --preset windows\n"
    "Debian's Qt sources: https://sources.debian.org/src/qt6-base/\n")
endif()
foreach(section IN LISTS sections)
  string(REPLACE "|" ";" parts "${section}")
  list(GET parts 0 title)
  list(GET parts 1 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no licence file ${file}")
  endif()
  file(READ "${file}" body)
  string(APPEND text "\n${rule}\n${title}\n${rule}\n\n${body}")
endforeach()
# Notepad and every other Windows editor: CR LF.
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
