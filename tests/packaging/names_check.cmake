# The udev rule, the service, its system user and the postinst must agree: the rule gives the
# board to the group the service runs in, the user file makes that group, and the postinst
# triggers exactly the devices the rule matches. udev 252 has no `udevadm verify`, so each
# rule line is taken apart here.
cmake_minimum_required(VERSION 3.25)
set(packaging ${SOURCE_DIR}/packaging)

file(STRINGS ${packaging}/70-lorimet-k8055.rules lines REGEX "^[^#]")
list(LENGTH lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the udev rule has ${count} rule lines, not 1: ${lines}")
endif()
# Every key: NAME or NAME{ATTR}, an operator, a quoted value, keys apart by a comma.
string(REGEX REPLACE ", *" ";" keys "${lines}")
set(seen "")
foreach(key IN LISTS keys)
  if(NOT key MATCHES "^([A-Z]+(\\{[A-Za-z]+\\})?)(==|!=|\\+=|=)\"([^\"]*)\"$")
    message(SEND_ERROR "not a udev key: '${key}'")
    continue()
  endif()
  list(APPEND seen "${CMAKE_MATCH_1}${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
endforeach()
foreach(want "SUBSYSTEM==hidraw" "ATTRS{idVendor}==10cf" "ATTRS{idProduct}==550[0-3]"
        "GROUP=lorimet" "MODE=0660" "TAG+=uaccess")
  if(NOT want IN_LIST seen)
    message(SEND_ERROR "the udev rule lacks ${want}: ${seen}")
  endif()
endforeach()
list(LENGTH seen key_count)
if(NOT key_count EQUAL 6)
  message(SEND_ERROR "the udev rule has keys beyond the six it needs: ${seen}")
endif()

file(STRINGS ${packaging}/brevant-run@.service unit)
foreach(want "User=lorimet" "Group=lorimet")
  if(NOT want IN_LIST unit)
    message(SEND_ERROR "the service does not run as ${want}")
  endif()
endforeach()
file(STRINGS ${packaging}/lorimet.sysusers users REGEX "^[a-z]")
if(NOT users MATCHES "^u lorimet - \"[^\"]+\" /var/lib/lorimet$")
  message(SEND_ERROR "the user file does not make user and group lorimet with home /var/lib/lorimet: ${users}")
endif()

# The kernel names a HID device BUS:VENDOR:PRODUCT.N in upper-case hex.
file(READ ${packaging}/debian/lorimet-tools/postinst postinst)
if(NOT postinst MATCHES "\\*/0003:10CF:550\\[0-3\\]\\.\\*\\)")
  message(SEND_ERROR "the postinst does not trigger the devices of vendor 10CF, products 5500 to 5503")
endif()
