# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on the staged files, before the package is made: strips the
# programs as Debian's own packages are stripped, including the compilers'
# notes, which nothing reads.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*"
                   "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/bin/*")
foreach(program ${programs})
    execute_process(
        COMMAND ${CPACK_KLENTO_STRIP} --remove-section=.comment --remove-section=.note ${program}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
