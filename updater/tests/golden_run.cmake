# Runs the demo on a fresh sample upgrade and compares what it prints from the "Stage:" line on
# with a golden file. The progress bar before it depends on timing and is left out; the update
# log's time stamps read "<time>".
#   cmake -DSAMPLE_SCRIPT=... -DSAMPLE_DIR=... -DDEMO=... [-DDEMO_ARGS=--rollback] -DGOLDEN=... -P golden_run.cmake
execute_process(COMMAND ${SAMPLE_SCRIPT} ${SAMPLE_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sample upgrade could not be made (${rc})")
endif()
execute_process(COMMAND ${DEMO} ${DEMO_ARGS} ${SAMPLE_DIR} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "updater-demo failed (${rc}):\n${out}")
endif()
string(FIND "${out}" "\nStage:" at)
if(at LESS 0)
  message(FATAL_ERROR "no \"Stage:\" line in:\n${out}")
endif()
math(EXPR at "${at} + 1")
string(SUBSTRING "${out}" ${at} -1 tail)
string(REGEX REPLACE "[0-9][0-9][0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]" "<time>" tail "${tail}")
file(READ ${GOLDEN} golden)
if(NOT tail STREQUAL golden)
  message(FATAL_ERROR "updater-demo's report differs from ${GOLDEN}:\n--- expected\n${golden}--- printed\n${tail}")
endif()
