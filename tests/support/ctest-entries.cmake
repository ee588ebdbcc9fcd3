# Writes the ctest entries of one test executable: one for each class it
# registers, named <folder>_<Class>, so that ctest runs the classes side by
# side. Run after each link: a class added anywhere is an entry at once.
#   cmake -D EXE=<executable> -D FOLDER=<name> -D KIND=<unit|x11|e2e>
#         -D RUN_X11=<tests/support/run-x11> -D OUT=<file> [-D SKIP=<classes>] -P ctest-entries.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${EXE} --list-classes
                OUTPUT_VARIABLE listed RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --list-classes failed: ${result}")
endif()
string(REPLACE "\n" ";" classes "${listed}")
set(entries "")
foreach(class ${classes})
  if(class STREQUAL "" OR class IN_LIST SKIP)
    continue()
  endif()
  set(test "${FOLDER}_${class}")
  # QtTest's limit holds a function's rows together: a table of pictures,
  # drops or windows may take minutes on a loaded machine under the
  # sanitizers, and a hang is still caught, with its stack, before the
  # entry's own limit.
  set(limit "QTEST_FUNCTION_TIMEOUT=540000")
  if(KIND STREQUAL "unit")
    string(APPEND entries "add_test([==[${test}]==] [==[${EXE}]==] ${class})\n"
           "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen;${limit}]==] TIMEOUT 600)\n")
  else()
    # On a desktop of its own (Xvfb picks a free display): a window or tray
    # icon one class leaves behind never meets the next.
    string(APPEND entries "add_test([==[${test}]==] [==[${RUN_X11}]==] [==[${EXE}]==] ${class})\n")
    string(APPEND entries "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT ${limit})\n")
    if(KIND STREQUAL "e2e")
      # The program, its X server and the programs it talks to: two
      # processors' worth, started first as they take longest.
      string(APPEND entries "set_tests_properties([==[${test}]==] PROPERTIES LABELS e2e TIMEOUT 600 PROCESSORS 2 COST 100)\n")
    else()
      string(APPEND entries "set_tests_properties([==[${test}]==] PROPERTIES LABELS x11 TIMEOUT 600 COST 50)\n")
    endif()
  endif()
endforeach()
file(WRITE "${OUT}" "${entries}")
