#!/usr/bin/env bash
# Configures and builds the program with -DBUILD_TESTING=OFF while GoogleTest and Google
# Benchmark are hidden from CMake, as on a machine that has neither: any find_package of them
# then fails the configure step.
set -euo pipefail
source=$1 scratch=$2
here=$(dirname "$0")
# shellcheck source=checks.sh
source "$here/checks.sh"

log=$scratch.log
rm -rf "$scratch"
mkdir -p "$scratch"
cmake -S "$source" -B "$scratch" -DCMAKE_BUILD_TYPE=Release -DKVETLOR_WERROR=ON \
    -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$log" 2>&1 || fail "configure failed: $(cat "$log")"
tests=$(ctest --test-dir "$scratch" -N | sed -n 's/^Total Tests: //p')
[[ $tests == 0 ]] || fail "-DBUILD_TESTING=OFF still configures $tests tests"
cmake --build "$scratch" --parallel "$(nproc)" >"$log" 2>&1 ||
    fail "build failed: $(tail -n 40 "$log")"
built=$(cd "$scratch/bin" && ls | tr '\n' ' ')
[[ $built == "kvetlor kvetlor_icon_png kvetlor_samples " ]] ||
    fail "want only the program and its build tools in bin/, found: $built"
echo "built without the test libraries: $built"
