#!/usr/bin/env bash
# Builds the decoder's fuzz target with clang (libFuzzer, ASan, UBSan) and runs it for a bounded
# number of inputs. Usage: run_decoder_fuzz.sh SOURCE_ROOT WORK_DIR [RUNS]
set -euo pipefail
root=$1
work=$2
runs=${3:-100000}
mkdir -p "$work/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DMSGPACK_NO_BOOST -I"$root" \
  "$root/tests/platform/net/fuzz/decoder_fuzz.cpp" "$root/platform/net/protocol.cpp" "$root/platform/net/value.cpp" "$root/platform/net/wire_text.cpp" \
  -o "$work/decoder_fuzz"
"$work/decoder_fuzz" -runs="$runs" -max_len=4096 -seed=1 -print_final_stats=1 "$work/corpus"
