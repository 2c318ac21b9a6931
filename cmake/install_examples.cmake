# Installs the scheduling examples with the path of the installed tolvane put in, so
# that they work as copied. The cron file goes in as cron.d/tolvane: cron skips a file
# in /etc/cron.d whose name holds a dot.
# Set by the install(CODE) before this script: TOLVANE_EXAMPLES_FROM (the sources),
# TOLVANE_EXAMPLES_STAGE (a scratch directory), TOLVANE_EXAMPLES_BINDIR and
# TOLVANE_EXAMPLES_TO (relative to the prefix).
string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
set(program "${prefix}/${TOLVANE_EXAMPLES_BINDIR}/tolvane")

function(install_example from to)
  file(READ "${TOLVANE_EXAMPLES_FROM}/${from}" text)
  string(REPLACE "/usr/bin/tolvane" "${program}" text "${text}")
  get_filename_component(dir "${to}" DIRECTORY)
  set(destination "${prefix}/${TOLVANE_EXAMPLES_TO}")
  if(dir)
    string(APPEND destination "/${dir}")
  endif()
  file(WRITE "${TOLVANE_EXAMPLES_STAGE}/${to}" "${text}")
  file(INSTALL "${TOLVANE_EXAMPLES_STAGE}/${to}"
       DESTINATION "${destination}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

install_example(tolvane.service tolvane.service)
install_example(tolvane.timer tolvane.timer)
install_example(tolvane.cron cron.d/tolvane)
