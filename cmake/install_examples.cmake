# Installs the scheduling files with the path of the installed tolvane put in, so that
# they work as copied: the systemd template units (installed disabled) and the examples.
# The cron file goes in as cron.d/tolvane: cron skips a file in /etc/cron.d whose name
# holds a dot.
# Set by the install(CODE) before this script: TOLVANE_EXAMPLES_FROM (the sources),
# TOLVANE_EXAMPLES_STAGE (a scratch directory), TOLVANE_EXAMPLES_BINDIR,
# TOLVANE_EXAMPLES_TO and TOLVANE_UNITS_TO (relative to the prefix).
string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
set(program "${prefix}/${TOLVANE_EXAMPLES_BINDIR}/tolvane")

function(install_example from to under)
  file(READ "${TOLVANE_EXAMPLES_FROM}/${from}" text)
  string(REPLACE "/usr/bin/tolvane" "${program}" text "${text}")
  get_filename_component(dir "${to}" DIRECTORY)
  set(destination "${prefix}/${under}")
  if(dir)
    string(APPEND destination "/${dir}")
  endif()
  file(MAKE_DIRECTORY "${TOLVANE_EXAMPLES_STAGE}/${dir}")
  file(WRITE "${TOLVANE_EXAMPLES_STAGE}/${to}" "${text}")
  file(INSTALL "${TOLVANE_EXAMPLES_STAGE}/${to}"
       DESTINATION "${destination}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

install_example(tolvane@.service tolvane@.service "${TOLVANE_UNITS_TO}")
install_example(tolvane@.timer tolvane@.timer "${TOLVANE_UNITS_TO}")
install_example(tolvane.conf tolvane.conf "${TOLVANE_EXAMPLES_TO}")
install_example(tolvane.cron cron.d/tolvane "${TOLVANE_EXAMPLES_TO}")
install_example(tolvane.logrotate logrotate.d/tolvane "${TOLVANE_EXAMPLES_TO}")
