# Run by cpack on the staged files, before they are packed.
set(root ${CPACK_TEMPORARY_DIRECTORY})

if(CPACK_GENERATOR STREQUAL "DEB")
  # What dh_strip also drops: the compilers' version strings.
  execute_process(COMMAND ${CPACK_VEX_OBJCOPY} --remove-section=.comment ${root}/usr/bin/vexmora
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

# Modes as Debian wants them, whatever the builder's umask: directories and
# programs rwxr-xr-x, other files rw-r--r--; and every time SOURCE_DATE_EPOCH.
execute_process(COMMAND chmod -R u=rwX,go=rX ${root} COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${root} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
