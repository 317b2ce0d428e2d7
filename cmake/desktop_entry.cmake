# For the install script. `program` is absolute, or relative to the prefix.
function(write_desktop_entry file program icon comment)
    if(NOT IS_ABSOLUTE "${program}")
        set(program "${CMAKE_INSTALL_PREFIX}/${program}")
    endif()
    cmake_path(ABSOLUTE_PATH program NORMALIZE)

    # Escaped once as an argument and once more as a value, as in src/platform/linux/autostart_entry.cpp.
    string(REGEX REPLACE [[(["`$\])]] [[\\\1]] exec "${program}")
    string(REPLACE "%" "%%" exec "${exec}")
    if(exec MATCHES "[^-A-Za-z0-9_./]")
        set(exec "\"${exec}\"")
    endif()
    if(exec MATCHES "[=%]")
        string(PREPEND exec [[/bin/sh -c "exec \"\$0\"" ]])
    endif()
    string(REPLACE "\\" "\\\\" exec "${exec}")

    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/copperleaf.desktop.in" "${file}" @ONLY)
endfunction()
