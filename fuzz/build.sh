#!/usr/bin/env bash
# Builds the libFuzzer targets standalone, outside the normal g++ build:
#   fuzz/build.sh [OUTPUT_DIR]      (default: build-fuzz)
# then run one on a working corpus seeded from the tree, e.g.:
#   build-fuzz/url_fuzz -max_total_time=300 -max_len=4096 build-fuzz/corpus-url fuzz/corpus/url
# fuzz/run.sh runs every target for a while.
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

# The generated headers (the build configuration, the embedded desktop bridge script) come from
# the project's own build definitions, configured once into a side folder.
config="$out/config"
cmake -S "$root" -B "$config" -G Ninja -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_BENCH=OFF >/dev/null
ninja -C "$config" src/main/generated/src/main/desktop_bridge_js.h >/dev/null
flags+=(-I"$config/generated" -I"$config/src/main/generated")

pkg() { read -r -a got <<<"$(pkg-config "$@")"; printf '%s\n' "${got[@]}"; }
mapfile -t icu < <(pkg --cflags --libs icu-uc)
mapfile -t jsc < <(pkg --cflags --libs javascriptcoregtk-4.1)
mapfile -t curl < <(pkg --cflags --libs libcurl)
mapfile -t gtk < <(pkg --cflags --libs gtk+-3.0)

# Each target is built in the background; the script waits for all of them and fails with any.
jobs=()
fuzz_target() {  # name, then sources and libraries
  local name=$1
  shift
  "$cxx" "${flags[@]}" "$here/$name.cpp" "$@" -o "$out/$name" &
  jobs+=("$!:$name")
}

fuzz_target url_fuzz "$root"/platform/url/*.cpp "${icu[@]}"
fuzz_target signin_record_fuzz "$root"/shared-signin/src/shared_record.cpp \
  "$root"/shared-signin/src/wall_clock.cpp "$root"/shared-signin/src/wall_clock_posix.cpp \
  "$root"/platform/credentials/credential_store.cpp "$root"/platform/env.cpp \
  "$root"/platform/env_posix.cpp
fuzz_target signin_text_fuzz "$root"/shared-signin/src/signout_stamp.cpp \
  "$root"/platform/file_io.cpp "$root"/platform/private_dir.cpp \
  "$root"/shared-signin/src/url/*.cpp "$root"/platform/env.cpp "$root"/platform/env_posix.cpp \
  "$root"/platform/url/*.cpp "${icu[@]}"
fuzz_target signin_reply_fuzz "$root"/shared-signin/src/net/http_client.cpp \
  "$root"/shared-signin/src/net/http_client_options.cpp "$root"/shared-signin/src/net/json_reply.cpp \
  "$root"/shared-signin/src/net/signin_requests.cpp "${curl[@]}"
fuzz_target init_quote_fuzz "$root"/src/main/init_script.cpp \
  "$root"/src/main/desktop_bridge_script.cpp "${icu[@]}" "${jsc[@]}"
fuzz_target bridge_message_fuzz "$root"/shell/bridge_message.cpp "$root"/shell/json_text.cpp
fuzz_target accelerator_fuzz "$root"/shell/core/accelerator.cpp "${gtk[@]}"

failed=0
for job in "${jobs[@]}"; do
  if wait "${job%%:*}"; then
    echo "built $out/${job#*:} with $cxx"
  else
    echo "fuzz/build.sh: ${job#*:} failed to build" >&2
    failed=1
  fi
done
exit "$failed"
