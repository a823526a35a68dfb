#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one, by default for 60 seconds, starting from the seed
# corpus committed under fuzz/corpus. Arguments replace the default run length and are handed to
# libFuzzer as they are, e.g. `scripts/fuzz.sh -runs=10500000`. New inputs go to a working copy of
# the corpus under build/fuzz, crashes to build/fuzz/artifacts; a crash fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh cmake make clang libclang-rt-14-dev libacl1-dev libattr1-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target ChannelEntryFuzzer IniDocumentFuzzer

run_args=("$@")
[ ${#run_args[@]} -gt 0 ] || run_args=(-max_total_time=60)
# No allocation stacks: reports keep the crash's own stack and fuzzing runs several times faster.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0}"
mkdir -p build/fuzz/artifacts
# Short settings files reach every rule of the engine; longer inputs only slow it down. The
# IniDocument target reads each file through a window of 2 to 16 bytes besides the tool's 64 KB,
# so its inputs cross window edges many times over.
for target in ChannelEntry:4096 IniDocument:512; do
  name="${target%%:*}"
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  log="build/fuzz/$name.log"
  echo "Fuzzing $name (${run_args[*]}), log in $log"
  if ! "build/fuzz/bin/${name}Fuzzer" -max_len="${target##*:}" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ "${run_args[@]}" "$corpus" "fuzz/corpus/$name" \
    >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "$name: the fuzzer found a failure; the input is in build/fuzz/artifacts" >&2
    exit 1
  fi
  grep -E '^(Done|stat::average_exec_per_sec)' "$log"
done
