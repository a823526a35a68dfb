#!/usr/bin/env bash
# Times the release build against a durable copy (dd conv=fsync) of the same settings file, at
# 10 KB, 1 MB, 10 MB and 100 MB, in code page 932 and UTF-16LE, interleaved round by round.
# Prints median ratios and peak memory; writes build/benchmark/results.md and
# build/benchmark/time-by-size.png. Not part of the test suite: timings are never pass/fail.
#   ROUNDS=9 SIZES="1000000 10000000" bash scripts/benchmark.sh   (ENGINE=1 adds the engine benchmark)
# WINE=1 adds the Windows executable under Wine on the 1 MB code page 932 file (bench/wine_yes_no.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh cmake make g++ libbenchmark-dev libacl1-dev libattr1-dev python3 \
  python3-matplotlib time
# BUILD_DIR: measure another, already configured build folder instead of the release preset.
build=${BUILD_DIR:-build/release}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake --preset release >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target TavimoMigration IniDocumentBenchmark

out=build/benchmark
sizes=(${SIZES:-10000 1000000 10000000 100000000})
mkdir -p "$out/inputs"
for size in "${sizes[@]}"; do
  for encoding in cp932 utf-16le; do
    input="$out/inputs/$size.$encoding.ini"
    [ -s "$input" ] || /usr/bin/python3 bench/generate_settings.py --size "$size" \
      --encoding "$encoding" --output "$input"
  done
done

# Debian's interpreter: python3-matplotlib is installed for it.
/usr/bin/python3 bench/run_benchmark.py --tool "$build/bin/TavimoMigration" \
  --inputs "$out/inputs" --work "$out/run" --sizes "${sizes[@]}" --rounds "${ROUNDS:-7}" \
  --report "$out/results.md" --plot "$out/time-by-size.png"

# The engine alone (load, edit, save), for finding where time goes.
if [ "${ENGINE:-0}" = 1 ]; then
  "$build/bin/IniDocumentBenchmark"
fi

# The Windows executable under Wine: its own rounds, reported apart (no durable copy to compare).
if [ "${WINE:-0}" = 1 ]; then
  bash bench/wine_yes_no.sh
fi
