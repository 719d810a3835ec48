#!/usr/bin/env bash
# Makes the seed corpus of the manifest fuzz target: manifests of every item kind and key,
# naming the files the target puts beside them (small.bmp, beep.wav, tune.mid, prog.txt,
# dot.gif). Usage: make-corpus.sh [OUTDIR] (default: this folder).
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")" && pwd)}
head='[saver]
title = "Seed"
description = "A seed"
creator = "c"
owner = "o"
organisation = "g"
background = "#102030"
screen = [320, 240]
created = 7
preview = "small.bmp"
'
printf '%s' "$head" > "$out/header.toml"
printf '%s\n[[item]]\ntype = "picture"\nfile = "small.bmp"\nanchor = "top-right"\nx = -3\ny = 4\nappear = "sandstorm"\ndisappear = 3\nspeed = 80\nwait = 2\ndisplay = 1\nbits = 4\nremap = true\ncompression = 0\nrecord_size = false\nextra_flags = 8\n' "$head" > "$out/picture.toml"
printf '%s\n[[item]]\ntype = "text"\ntext = "Two\\nlines é"\nface = "Times New Roman"\nfont_height = -20\nbold = true\nitalic = true\nunderline = true\ntransparent = true\nrestore = true\ncolour = "#FF8000"\nbackground = "#000000"\nlayout = 3\njustify = "right"\nmargin = 4\nbox_width = 100\nbox_height = 50\nspeed = 60\ndisplay = 3\n[[item]]\ntype = "text"\nfile = "prog.txt"\nlayout = 5\n' "$head" > "$out/text.toml"
printf '%s\n[[item]]\ntype = "sound"\nfile = "beep.wav"\nhold = true\n[[item]]\ntype = "sound"\nfile = "tune.mid"\n' "$head" > "$out/sound.toml"
printf '%s\n[[item]]\ntype = "animation"\nwidth = 20\nheight = 10\nloop = 3\nclose_on_clear = false\nclose_on_header = true\nframes = [ { file = "small.bmp", delay = 50, x = 1, y = 2, restore = true, transparent = 0 }, { file = "small.bmp", bits = 8, transparent = 0xFF00FF } ]\n[[item]]\ntype = "animation"\nfile = "dot.gif"\nbits = 8\n' "$head" > "$out/animation.toml"
printf '%s\n[[item]]\ntype = "script"\nfile = "prog.txt"\nstack = 64\nterminate = false\ncompression = 5\npictures = [ { number = 1, file = "small.bmp", bits = 8 } ]\nsounds = [ { number = 2, file = "beep.wav" }, { number = 3, file = "tune.mid" } ]\n' "$head" > "$out/script.toml"
echo "make-corpus: wrote $(ls "$out"/*.toml | wc -l) seeds to $out"
