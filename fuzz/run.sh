#!/usr/bin/env bash
# Builds the picture fuzzer with clang into build-fuzz/, writes the seed corpus and fuzzes for a
# bounded time. Usage: fuzz/run.sh [SECONDS [WORKERS]]   (defaults: 60 s on 2 workers)
# Exits non-zero when an input crashes, hangs (over 2 s), leaks, runs out of memory or makes one
# allocation over 64 MB (only pictures up to 4 MP are decoded, so none needs one); the input
# is kept in build-fuzz/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-2}

KVETLOR_BUILD_TARGETS="picture_fuzz picture_fuzz_corpus" script/build build-fuzz -DKVETLOR_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo

out=build-fuzz/fuzz
rm -rf "$out/seed" "$out/artifacts"
mkdir -p "$out/corpus" "$out/artifacts"
samples=()
[[ -d build/samples/obr ]] && samples=(build/samples)
build-fuzz/bin/picture_fuzz_corpus "$out/seed" "${samples[@]}"

# New inputs go to corpus/, which a later run in the same folder carries on from.
set +e
build-fuzz/bin/picture_fuzz -fork="$workers" -max_total_time="$seconds" \
    -timeout=2 -rss_limit_mb=2048 -malloc_limit_mb=64 -dict=fuzz/jpeg.dict \
    -artifact_prefix="$out/artifacts/" "$out/corpus" "$out/seed" >"$out/fuzz.log" 2>&1
rc=$?
set -e
grep -E '^#[0-9]+' "$out/fuzz.log" | tail -n 1 || true
if ((rc != 0)); then
    tail -n 60 "$out/fuzz.log"
    echo "fuzz: failed (exit $rc); inputs kept in $out/artifacts:" >&2
    ls -l "$out/artifacts" >&2
    exit 1
fi
echo "fuzz: no crash, hang or leak in ${seconds} s on $workers workers"
