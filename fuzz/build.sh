#!/usr/bin/env bash
# Builds the libFuzzer targets standalone, outside the normal g++ build:
#   fuzz/build.sh [OUTPUT_DIR]      (default: build-fuzz)
# then run one, e.g.:
#   build-fuzz/url_fuzz -max_total_time=300 -max_len=4096 build-fuzz/corpus-url fuzz/corpus/url
#
# The code uses std::expected. libstdc++ 12 declares it only when the compiler announces full
# C++20 concepts (__cpp_concepts >= 202002L); clang 16 to 18 implement what it needs but still
# announce 201907L, and clang 14 and 15 cannot compile it at all. So the newest clang++-N with
# the fuzzer runtime is used, and told the truth about concepts when it under-reports them.
# Debian: apt-get install clang-16 libclang-rt-16-dev (or a later version).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="${1:-$root/build-fuzz}"
mkdir -p "$out"

probe='#include <expected>
#include <string>
std::expected<std::string, int> f() { return std::string("x"); }
extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return f()->size() == 1 ? 0 : 1; }'

works() {  # compiler, extra flags...
  echo "$probe" | "$@" -std=c++2b -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1
}

cxx=""
extra=()
for candidate in clang++-21 clang++-20 clang++-19 clang++-18 clang++-17 clang++-16 clang++; do
  command -v "$candidate" >/dev/null 2>&1 || continue
  if works "$candidate"; then
    cxx="$candidate"
    break
  fi
  if works "$candidate" -Wno-macro-redefined -D__cpp_concepts=202002L; then
    cxx="$candidate"
    extra=(-Wno-macro-redefined -D__cpp_concepts=202002L)
    break
  fi
done
if [[ -z "$cxx" ]]; then
  echo "fuzz/build.sh: needs clang++ 16 or later with the libFuzzer runtime" \
       "(Debian: apt-get install clang-16 libclang-rt-16-dev)" >&2
  exit 1
fi

flags=(-std=c++2b -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined "${extra[@]}" -I"$root")
read -r -a icu_cflags <<<"$(pkg-config --cflags icu-uc)"
read -r -a icu_libs <<<"$(pkg-config --libs icu-uc)"

url_sources=("$root"/platform/url/*.cpp)
"$cxx" "${flags[@]}" "${icu_cflags[@]}" "$here/url_fuzz.cpp" "${url_sources[@]}" \
  "${icu_libs[@]}" -o "$out/url_fuzz"
echo "built $out/url_fuzz with $cxx"
