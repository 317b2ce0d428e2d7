set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE}")
endif()

# Designated initialisers leave members out on purpose, hence the one exception.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor -Werror
    -Wno-missing-field-initializers -fstack-protector-strong)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)  # it can't see which half of a Result is in use
endif()
add_link_options(LINKER:--as-needed LINKER:-z,relro,-z,now)

set(COPPERLEAF_SANITIZERS "" CACHE STRING "Value for -fsanitize=, such as address,undefined")
if(COPPERLEAF_SANITIZERS)
    add_compile_options(-fsanitize=${COPPERLEAF_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${COPPERLEAF_SANITIZERS})
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

# One layer of the program: the library `copperleaf_<name>`, whose headers are included from src/.
function(copperleaf_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
    add_library(copperleaf_${name} STATIC ${arg_SOURCES})
    target_include_directories(copperleaf_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(copperleaf_${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()
