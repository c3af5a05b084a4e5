# Writes desktop_bridge.js into a C++ header as two raw string literals, split at the one place
# where the platform's domain goes; desktop_bridge_script.cpp joins them around the configured
# domain at compile time. Trailing white space of the file is dropped, so the script ends with its
# last statement.
#
# Usage: cmake -DINPUT=desktop_bridge.js -DOUTPUT=desktop_bridge_js.h -P desktop_bridge_embed.cmake

set(placeholder "__KELVO_PLATFORM_DOMAIN__")
set(delimiter "kvjs")

file(READ "${INPUT}" script)
string(REGEX REPLACE "[ \t\r\n]+$" "" script "${script}")

string(FIND "${script}" "${placeholder}" first)
string(FIND "${script}" "${placeholder}" last REVERSE)
if(first EQUAL -1 OR NOT first EQUAL last)
  message(FATAL_ERROR "${INPUT} must name ${placeholder} exactly once")
endif()
string(FIND "${script}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string delimiter )${delimiter}\"")
endif()

string(LENGTH "${placeholder}" placeholder_length)
math(EXPR after_start "${first} + ${placeholder_length}")
string(SUBSTRING "${script}" 0 ${first} before)
string(SUBSTRING "${script}" ${after_start} -1 after)

file(WRITE "${OUTPUT}.new"
  "// Generated at build time from desktop_bridge.js; edit that file instead.\n"
  "#pragma once\n\n"
  "#include <string_view>\n\n"
  "namespace kelvo::app::bridge_js {\n\n"
  "inline constexpr std::string_view kBeforeDomain = R\"${delimiter}(${before})${delimiter}\";\n\n"
  "inline constexpr std::string_view kAfterDomain = R\"${delimiter}(${after})${delimiter}\";\n\n"
  "}  // namespace kelvo::app::bridge_js\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
