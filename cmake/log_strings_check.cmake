# The texts built into the delivered files carry no path of the tree they were built from and no
# log format that writes its position twice: the log helpers put "<file>:<line> " before every
# format already, so a format of its own that starts with a position again is a second one, and
# __FILE__ there is this machine's absolute path, sent to the appliance's syslog.
#   cmake -DREADELF=<readelf> -DFILES=<file|file...> -DTREES=<dir|dir...> -P log_strings_check.cmake
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" trees "${TREES}")
set(problems "")
foreach(f ${files})
  # Only the read-only data: the debug sections name the tree by design.
  execute_process(COMMAND ${READELF} --wide --string-dump=.rodata ${f} OUTPUT_VARIABLE text
    ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${f}: ${err}")
  endif()
  get_filename_component(name ${f} NAME)
  foreach(tree ${trees})
    string(FIND "${text}" "${tree}/" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${text}" ${at} 160 around)
      string(REGEX REPLACE "\n.*" "" around "${around}")
      string(APPEND problems "${name}: a path of the tree: ${around}\n")
    endif()
  endforeach()
  string(REGEX MATCHALL "[^\n]*%s:%d %s:%d[^\n]*" doubled "${text}")
  foreach(line ${doubled})
    string(REGEX REPLACE "^ *\\[ *[0-9a-f]+\\] *" "" line "${line}")
    string(APPEND problems "${name}: a position written twice: ${line}\n")
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
list(LENGTH files n)
message(STATUS "${n} files without tree paths or doubled positions")
