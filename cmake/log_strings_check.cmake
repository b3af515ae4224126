# The texts built into the delivered files hold no log format that writes its position twice: the
# log helpers put "<file>:<line> " before every format already, so a format that starts with a
# position of its own logs a second one, and with __FILE__ there the path of the build machine's
# tree reaches the appliance's syslog.
#   cmake -DREADELF=<readelf> -DFILES=<file|file...> -P log_strings_check.cmake
string(REPLACE "|" ";" files "${FILES}")
set(problems "")
foreach(f ${files})
  # Only the read-only data: the debug sections name the tree by design.
  execute_process(COMMAND ${READELF} --wide --string-dump=.rodata ${f} OUTPUT_VARIABLE text
    ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${f}: ${err}")
  endif()
  get_filename_component(name ${f} NAME)
  # "<file>:<line> " and "<function>(<line>): " are the helpers' positions.
  string(REGEX MATCHALL "[^\n]*(%s:%d|%s\\(%d\\):?) %s:%d[^\n]*" doubled "${text}")
  foreach(line ${doubled})
    string(REGEX REPLACE "^ *\\[ *[0-9a-f]+\\] *" "" line "${line}")
    string(APPEND problems "${name}: a position written twice: ${line}\n")
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
list(LENGTH files n)
message(STATUS "${n} files without a position written twice")
