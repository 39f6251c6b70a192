# SPDX-License-Identifier: MIT
# Run by CPack on the staged tree before it is packed: strips the programs as
# Debian's dh_strip does, dropping the compiler's .comment and .note sections
# along with the symbols.
find_program(STRIP strip REQUIRED)
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
