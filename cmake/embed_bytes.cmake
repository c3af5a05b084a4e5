# Turns one file into a C++ source that returns its bytes as a span, so that the program carries
# the file and never reads it at run time.
#
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DFUNCTION=<name> -P embed_bytes.cmake
#
# The generated source defines `std::span<const std::uint8_t> <ns>::<name>()`; the module that
# embeds the file declares the function in a header of its own. CMake's kelvo_embed_file() runs
# this script at build time.

foreach(var INPUT OUTPUT NAMESPACE FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_bytes.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "embed_bytes.cmake: ${INPUT} is empty")
endif()
math(EXPR byte_count "${hex_length} / 2")

# Sixteen bytes (32 hex digits) to a line keeps the generated file readable; CMake's regular
# expressions have no counted repetition, hence the run of dots.
string(REGEX REPLACE "(................................)" "\\1\n    " hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name} by embed_bytes.cmake; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {

namespace {
constexpr std::uint8_t kBytes[${byte_count}] = {
    ${bytes}
};
}  // namespace

std::span<const std::uint8_t> ${FUNCTION}() {
    return kBytes;
}

}  // namespace ${NAMESPACE}
")
# Only replace the output when it changed, so an unchanged input does not rebuild its users.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
