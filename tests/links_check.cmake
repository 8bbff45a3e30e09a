# The render tool plays nothing: it links neither libpipewire nor the
# real-time priority of the outputs that play, which only the program links.
# PROGRAM is the witness that the checks see them where they are; RENDER must
# have none.

# What of the outputs that play the binary links, into the variable found.
function(outputs_linked binary found)
  execute_process(COMMAND ldd ${binary} RESULT_VARIABLE failed OUTPUT_VARIABLE libs)
  if(failed OR libs STREQUAL "")
    message(FATAL_ERROR "ldd ${binary}: status ${failed}")
  endif()
  execute_process(COMMAND nm -D --undefined-only ${binary} OUTPUT_VARIABLE imported)
  execute_process(COMMAND nm -C --defined-only ${binary} OUTPUT_VARIABLE defined)
  set(list "")
  if(libs MATCHES "libpipewire")
    list(APPEND list "libpipewire")
  endif()
  if(imported MATCHES "sched_setscheduler|pthread_setschedparam")
    list(APPEND list "a call that sets a thread's scheduling")
  endif()
  if(defined MATCHES "shareRealtimeWith")
    list(APPEND list "audiere::shareRealtimeWith")
  endif()
  set(${found} "${list}" PARENT_SCOPE)
endfunction()

outputs_linked(${PROGRAM} program)
list(LENGTH program n)
if(NOT n EQUAL 3)
  message(FATAL_ERROR "${PROGRAM} should link all three, has only: ${program}")
endif()
outputs_linked(${RENDER} render)
if(NOT render STREQUAL "")
  message(FATAL_ERROR "${RENDER} links ${render}")
endif()
