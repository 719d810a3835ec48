#!/usr/bin/env bash
# Builds the demo saver executable build/demo/demo.scr from the project's own content.
set -euo pipefail
build=${1:-build/release}
out=build/demo
content="$out/content"
mkdir -p "$content"
python3 demo/make-pictures.py "$content"
cp demo/demo-saver.toml demo/showcase.txt "$content/"
"$build/vexa" build "$content/demo-saver.toml" -o "$out/demo.scr"
