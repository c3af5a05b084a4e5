# Turns a text file into a C++ source that defines one std::string_view.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DNAME=kName -P embed_text.cmake
file(READ ${INPUT} content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\nnamespace {\nconstexpr char kData[] = {${bytes} '\\0'};\n}\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME}(kData, ${byte_count});\n}  // namespace ${NAMESPACE}\n")
