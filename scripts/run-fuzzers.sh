#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, each with its seed corpus. A whole-saver
# input plays 5 virtual seconds, which takes seconds in a sanitizer build: hence the timeout.
set -euo pipefail
build=$1
seconds=${2:-60}
status=0
for target in "$build"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  work="$build/corpus-$name"
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  rm -f "$work/make-corpus.sh"
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 "$work" >"$build/$name.log" 2>&1 || {
    echo "fuzz: $name found a fault; see $build/$name.log"; tail -n 30 "$build/$name.log"; status=1; }
done
exit $status
