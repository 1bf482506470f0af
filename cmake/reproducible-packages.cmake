# Packages holding the same bytes from every build of the same sources, whatever
# the build directory, the time or the builder's umask: cpack reads
# cpack-config.cmake (SOURCE_DATE_EPOCH, per-package names) and runs
# cpack-staged.cmake on the staged files before packing them.
set(CPACK_VEX_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_VEX_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-config.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-staged.cmake)
