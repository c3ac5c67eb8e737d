# The committed icons are what make-icon.py draws (nobody edited one and forgot the
# script), and each has the size and colour depth its place asks for.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${PYTHON} ${ICONS}/make-icon.py ${WORK_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make-icon.py failed (${rc})")
endif()
foreach(icon lorimet.png lorimet-256.png lorimet.ico)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ICONS}/${icon} ${WORK_DIR}/${icon}
                  RESULT_VARIABLE differs)
  if(differs)
    message(SEND_ERROR "${icon} differs from what make-icon.py draws: run it and commit the result")
  endif()
endforeach()

# PNG header: width and height (4 bytes each), bit depth, colour type (3 = palette).
foreach(icon_size "lorimet.png;00000020" "lorimet-256.png;00000100")
  list(GET icon_size 0 icon)
  list(GET icon_size 1 size)
  file(READ ${ICONS}/${icon} header OFFSET 16 LIMIT 10 HEX)
  if(NOT header STREQUAL "${size}${size}0403")
    message(SEND_ERROR "${icon}: header ${header}, want a ${size}h square, 16-colour palette")
  endif()
endforeach()
# ICO directory entry: 32 x 32, 16 colours.
file(READ ${ICONS}/lorimet.ico entry OFFSET 0 LIMIT 9 HEX)
if(NOT entry STREQUAL "000001000100202010")
  message(SEND_ERROR "lorimet.ico: directory ${entry}, want one 32 x 32 image in 16 colours")
endif()
