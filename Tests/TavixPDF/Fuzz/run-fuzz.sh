#!/usr/bin/env bash
# Builds one fuzzer with clang and runs it for a fixed budget on the fixtures.
# Usage: run-fuzz.sh BUILD_DIR [RUNS [TARGET]]   (TARGET: PDFBytesFuzz, the default, or RedactionFuzz)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
runs=${2:-100000}
target=${3:-PDFBytesFuzz}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 --target "$target"

# A fresh working corpus each time, so every run starts from the same seeds.
corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$here"/../../Fixtures/PDFFile/*.pdf "$here"/seeds/*.pdf "$corpus"/
cd "$build"
./"$target" -seed=1 -runs="$runs" -max_total_time=240 -max_len=16384 -dict="$here/pdf.dict" \
    -print_final_stats=1 "$corpus"
