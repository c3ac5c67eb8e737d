# The ZIP for Windows users: the two tools, the licence, the README and the samples at
# its top, and the tools in it work on its samples (under Wine).
# -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DWINE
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
set(want LICENSE README.md brevant-check.exe brevant-run.exe ${samples})
list(SORT got)
list(SORT want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the ZIP holds\n  ${got}\nnot\n  ${want}")
endif()

foreach(sample ${samples})
  execute_process(COMMAND ${WINE} ${top}/brevant-check.exe ${top}/${sample}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^Ready\r?\n")
    message(FATAL_ERROR "brevant-check.exe from the ZIP on ${sample}: exit ${rc}\n${out}${err}")
  endif()
endforeach()
message(STATUS "${zips}: ${got}")
