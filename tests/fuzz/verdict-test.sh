#!/usr/bin/env bash
# scripts/fuzz-verdict on the logs a fuzzer's run can leave: a clean run passes; a run whose only
# complaint is the sanitizer's symbolizer is a set-up fault that names the missing tool and the
# install script; any crash, leak, timeout or report fails, also when the symbolizer is missing.
# Usage: verdict-test.sh
set -euo pipefail
verdict=$(cd "$(dirname "$0")/../.." && pwd)/scripts/fuzz-verdict
scratch=$(mktemp -d /tmp/kestrin-fuzz-verdict-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

start='INFO: Running with entropic power schedule (0xFF, 100).
INFO: Seed: 2718281828
INFO: Loaded 1 modules   (23871 inline 8-bit counters): 23871 [0x55f0d3a1c2e8, 0x55f0d3a21f27),
#2	INITED cov: 1704 ft: 1705 corp: 1/1b exec/s: 0 rss: 38Mb'
done='Done 48213 runs in 61 second(s)
stat::number_of_executed_units: 48213
stat::average_exec_per_sec:     790'
symbolizer='==2731==WARNING: Failed to use and restart external symbolizer!
	NEW_FUNC[1/2]: 0x55f0d35b4a10  (/root/kestrin/build-fuzz/fuzzers/CommandFuzzer+0x3c4a10)'
overflow='==2731==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000051 at pc 0x55f0d35b4a10 bp 0x7ffc sp 0x7ffc
READ of size 1 at 0x602000000051 thread T0
    #0 0x55f0d35b4a10 in XmlObject::Parse(char const*) common/XmlObject.cpp:120:9
SUMMARY: AddressSanitizer: heap-buffer-overflow common/XmlObject.cpp:120:9 in XmlObject::Parse(char const*)
==2731==ABORTING'
leak='==2731==ERROR: LeakSanitizer: detected memory leaks
Direct leak of 32 byte(s) in 1 object(s) allocated from:
SUMMARY: AddressSanitizer: 32 byte(s) leaked in 1 allocation(s).'
undefined='common/StringUtil.cpp:41:17: runtime error: signed integer overflow: 2147483647 + 1 cannot be represented in type int'
timeout='==2731== ERROR: libFuzzer: timeout after 10 seconds
SUMMARY: libFuzzer: timeout'
bad_path='	NEW_FUNC[1/12]: ==2731==WARNING: invalid path to external symbolizer!
==2731==WARNING: Failed to use and restart external symbolizer!'
unknown="==2731==ERROR: External symbolizer path is set to '/nonexistent' which isn't a known symbolizer. Please set the path to the llvm-symbolizer binary or other known tool."
deadly='==2731== ERROR: libFuzzer: deadly signal
SUMMARY: libFuzzer: deadly signal'

failures=0
# check NAME STATUS EXPECTED-EXIT EXPECTED-WORDS LOG: the verdict's exit and what it says
check() {
  local name=$1 status=$2 expected=$3 words=$4 log=$scratch/$1.log exit=0 said
  printf '%s\n' "$5" >"$log"
  said=$("$verdict" Fuzzer "$status" "$log") || exit=$?
  if [ "$exit" -ne "$expected" ] || [[ $said != *"$words"* ]]; then
    echo "FAIL $name: exit $exit (expected $expected), said: '$said' (expected to hold '$words')"
    failures=$((failures + 1))
  fi
}

check clean 0 0 "" "$start
$done"
check symbolizer-only 0 2 "set-up fault, not a finding: the sanitizer cannot symbolize its stacks: llvm-symbolizer is missing or does not run (scripts/install-deps installs it)" "$start
$symbolizer
$done"
check invalid-symbolizer-path 0 2 "llvm-symbolizer is missing" "$bad_path
$start
$done"
check symbolizer-not-known 1 2 "set-up fault, not a finding" "$unknown"
check overflow 1 1 "Fuzzer FAILED (exit 1)" "$start
$overflow"
check overflow-unsymbolized 1 1 "Fuzzer FAILED (exit 1); its report is unreadable: the sanitizer cannot symbolize" "$start
$symbolizer
$overflow"
check leak-after-done 0 1 "FAILED" "$start
$done
$leak"
check undefined-behaviour 0 1 "FAILED" "$start
$undefined
$done"
check timeout 70 1 "FAILED (exit 70)" "$start
$timeout"
check deadly-signal-unsymbolized 1 1 "its report is unreadable" "$start
$symbolizer
$deadly"
check never-done 0 1 "FAILED" "$start"
check killed 137 1 "FAILED (exit 137)" "$start
$done"

# A report early in a long log is found: a reader that stops at it must not let the writer's
# SIGPIPE hide it.
{ printf '%s\n' "$start" "$undefined" "$symbolizer"
  for _ in $(seq 20000); do echo "#100	NEW    cov: 1800 ft: 2200 corp: 40/3kb exec/s: 800 rss: 60Mb"; done
  printf '%s\n' "$done"; } >"$scratch/long-input"
check long-log-with-early-report 0 1 "FAILED" "$(cat "$scratch/long-input")"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "fuzz verdicts: every case as expected"
