# cmake -DFOLDER=<source folder> -P IncludeCircles.cmake
# Fails when two files of FOLDER include each other: X.h and X.cpp count as one unit X, so
# "A.cpp includes B.h" and "B.cpp includes A.h" is a circle. Only #include "NAME.h" lines are read.
cmake_minimum_required(VERSION 3.25)

file(GLOB files "${FOLDER}/*.h" "${FOLDER}/*.cpp")
set(units "")
foreach(file IN LISTS files)
  get_filename_component(unit "${file}" NAME_WE)
  list(APPEND units "${unit}")
endforeach()
list(REMOVE_DUPLICATES units)

# For each unit, the units it includes, and which of its files includes each (for the message).
foreach(file IN LISTS files)
  get_filename_component(unit "${file}" NAME_WE)
  get_filename_component(fileName "${file}" NAME)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\\.h\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\\.h\".*" "\\1" included "${line}")
    if(NOT included STREQUAL unit AND included IN_LIST units)
      list(APPEND includes_${unit} "${included}")
      set(by_${unit}_${included} "${fileName}")
    endif()
  endforeach()
endforeach()

set(circles "")
foreach(a IN LISTS units)
  foreach(b IN LISTS includes_${a})
    if(a STRLESS b AND a IN_LIST includes_${b})
      list(APPEND circles "${by_${a}_${b}} includes ${b}.h and ${by_${b}_${a}} includes ${a}.h")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES circles)

if(circles)
  list(JOIN circles "\n  " text)
  message(FATAL_ERROR "Include circles in ${FOLDER}:\n  ${text}")
endif()
