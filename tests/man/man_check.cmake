# Formats the man page PAGE as man(1) does, in a UTF-8 locale, and fails on
# any warning, on a character that did not decode (U+FFFD), or when the
# heading HEADING is not in the text as written (a page read in the wrong
# encoding turns a translation's letters into others without a warning).
find_program(MAN man)
if(NOT MAN)
  message(FATAL_ERROR "man is not installed (tools/install-deps installs man-db)")
endif()
set(ENV{MANWIDTH} 80)
set(ENV{MANPAGER} cat)
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND ${MAN} --warnings -E UTF-8 -l ${PAGE}
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(failed OR NOT err STREQUAL "" OR out STREQUAL "")
  message(FATAL_ERROR "man --warnings -E UTF-8 -l ${PAGE}: status ${failed}\n${err}")
endif()
string(FIND "${out}" "�" undecoded) # U+FFFD
if(NOT undecoded EQUAL -1)
  message(FATAL_ERROR "${PAGE}: a character did not decode as UTF-8 (U+FFFD in the text)")
endif()
string(FIND "${out}" "\n${HEADING}\n" heading)
if(heading EQUAL -1)
  string(SUBSTRING "${out}" 0 400 start)
  message(FATAL_ERROR "${PAGE}: no heading \"${HEADING}\" in the text, which starts:\n${start}")
endif()
