# cmake -D name=NAME -D input=FILE -D output=FILE.cpp -P embed_file.cmake
#
# Writes the source file that defines `embedded::NAME` of src/desktop/embedded.hpp as the bytes of a file.

file(READ "${input}" hex HEX)
file(SIZE "${input}" size)
string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
file(WRITE "${output}" "#include \"desktop/embedded.hpp\"
constinit const std::string_view copperleaf::embedded::${name}(\"${escaped}\", ${size});
")
