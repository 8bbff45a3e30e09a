# Copies the demo's data files and its songs from SRC into DST, each only when
# DST lacks it: the program rewrites Confing.tdf, and a rebuild must not undo
# the user's settings, their own key map or a song saved under the same name.
foreach(name Keys.tdf Levels.tdf Confing.tdf piosenka.tsf oda.tsf)
  if(NOT EXISTS "${DST}/${name}")
    file(COPY "${SRC}/${name}" DESTINATION "${DST}")
  endif()
endforeach()
