#!/usr/bin/env bash
# Makes the seed corpus of the whole-saver fuzz target with `vexa build`: a run byte (bit 0:
# palette display, bit 1: 1 ms timer tick, bits 2-3: timed input, bit 4: preview, bit 5: the
# configuration dialog) followed by a small saver file. Together the seeds show every appear and disappear effect, every text
# layout and justification, wave and MIDI sounds, animations, and scripts that call every
# command. Usage: make-corpus.sh VEXA [OUTDIR] (default: this folder).
set -euo pipefail
vexa=${1:?usage: make-corpus.sh path/to/vexa [outdir]}
out=${2:-$(cd "$(dirname "$0")" && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, os
d = sys.argv[1]
def bmp(name, w, h, colours):
    rows = b''
    for y in range(h):
        r = b''.join(struct.pack('BBB', (c * 37) & 255, (c * 11) & 255, (c * 73) & 255)
                     for c in ((y * w + x) % colours for x in range(w)))
        rows += r + b'\0' * ((4 - len(r) % 4) % 4)
    open(os.path.join(d, name), 'wb').write(
        b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54) +
        struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0) + rows)
bmp('pic.bmp', 24, 16, 6)
bmp('deep.bmp', 12, 8, 300)
bmp('f0.bmp', 6, 6, 3)
bmp('f1.bmp', 6, 6, 5)
samples = bytes((i * 23) & 255 for i in range(400))
fmt = struct.pack('<HHIIHH', 1, 1, 8000, 8000, 1, 8)
open(os.path.join(d, 'beep.wav'), 'wb').write(
    b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' + struct.pack('<I', 16) + fmt +
    b'data' + struct.pack('<I', len(samples)) + samples)
track = b'\x00\xc0\x05\x00\x90\x3c\x60\x40\x80\x3c\x00\x00\xff\x2f\x00'
open(os.path.join(d, 'tune.mid'), 'wb').write(
    b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + struct.pack('>I', len(track)) + track)
scripts = {
 'arith': '''declareint(@a,7)
declareint(@b)
declarearray(&v,8)
@b=add(sub(mul(@a,3),div(@a,2)),mod(@a,4))
@b=pow(2,abs(-5))
@b=bitand(bitor(bitxor(@a,5),3),shiftleft(1,shiftright(64,2)))
@b=and(or(not(0),isequal(1,1)),isnotequal(1,2))
@b=max(min(isgreaterthan(3,2),islessthan(2,3)),isgreaterthanorequalto(isless thanorequalto(1,1),0))
@b=random(100)
setarrayvalue(&v,1,getarrayvalue(&v,0))
inc(@a,2)
dec(@a)
do()
  inc(@b)
while(islessthan(@b,20))
gosub(:sub)
if(1,:done)
:sub
return()
:done
@a=getsystemtime()
@a=div(1,0)
''',
 'strings': '''declarestring($s,"Hello")
declarestring($t)
strcpy($t,$s)
strcat($t," World")
strsub($t,$s,1,3)
strfromint($t,-42)
strfromchar($t,65)
strgettime($t)
declareint(@n,strlen($t))
@n=strcmp($s,"He")
@n=strcmpi($s,"hello")
@n=strgetchar($s,2)
strupr($s)
strlwr($s)
print("name ",$s,@n)
print(_OWN,_ORG)
end()
''',
 'drawing': '''setfont("Arial",18,1,1,1,30)
setposition(4,4)
settextforecolor(makecolor(255,200,0))
settextbackcolor(getfixedcolor(20))
settexttransparent(0)
print("Abc",gethorizontalpos(),getverticalpos())
setbrushcolor(getsyscolor(5))
setpencolor(getsavercolor(),3)
setdrawingoffset(2,2)
savegraphicstate()
fillrect(0,0,40,30)
framerect(1,1,50,40)
fillellipse(10,10,60,50)
frameellipse(12,12,62,52)
fillroundrect(5,5,70,60,8,8)
frameroundrect(6,6,71,61,9,9)
line(0,0,100,80)
drawedge(20,20,80,60,10,15)
setpixel(3,3,255)
declareint(@p,getpixel(3,3))
declarearray(&pts,8)
setarrayvalue(&pts,2,40)
setarrayvalue(&pts,3,10)
setarrayvalue(&pts,5,40)
setarrayvalue(&pts,6,70)
setarrayvalue(&pts,7,30)
fillpolygon(&pts,4)
framepolygon(&pts,4)
beziercurve(&pts,4)
arc(0,0,80,60,0,90)
framepie(0,0,80,60,90,180)
fillpie(0,0,80,60,180,270)
drawgradient(0,16777215,0,0,100,80,1)
restoregraphicstate()
@p=paragraphtext("Words that wrap over lines",5,5,60,1,3)
@p=gettextlength("abc")
@p=gettextdepth("abc")
@p=getscreenwidth()
@p=getscreendepth()
@p=getscreenbits()
end()
''',
 'pictures': '''declareint(@w)
declareint(@h)
declareint(@b)
getpicturedimensions(1,@w,@h,@b)
drawpicture(1,5,5)
drawpicture(1,30,10,1,0)
drawpicture(32514,60,5)
clearscreen(255)
savescreenarea(0,0,30,30)
restorescreenarea(40,40)
@w=copyscreenarea(50,50,0,0,20,20)
playsound(1)
@w=issoundplaying()
sleep(300)
killsound()
beep(16)
playsound(9)
''',
 'loop': '''declareint(@i)
:top
fillrect(random(150),random(110),random(160),random(120))
inc(@i)
sleep(40)
if(islessthan(@i,200),:top)
''',
}
for name, text in scripts.items():
    open(os.path.join(d, name + '.txt'), 'w').write(text)
PY

seed() {  # name, run byte, items
  printf '[saver]\ntitle = "seed %s"\ncreated = 1\nowner = "o"\norganisation = "g"\nbackground = "#102030"\nscreen = [160, 120]\n%s\n' "$1" "$3" > "$work/$1.toml"
  "$vexa" build "$work/$1.toml" -o "$work/$1.scr" --content-only
  { printf "\\x$(printf %02x "$2")"; cat "$work/$1.scr"; } > "$out/$1.saver"
}
pic() {  # appear, disappear, extra keys, picture
  printf '\n[[item]]\ntype = "picture"\nfile = "%s"\nappear = %s\ndisappear = %s\nspeed = 78\nwait = 0\ndisplay = 0\n%s\n' "${4:-pic.bmp}" "$1" "$2" "${3:-}"
}
for e in 0 1 2 3 4 5 6 7 8 9 10 11; do
  seed "effect-$e" $(( e % 2 )) "$(pic $e $(( (e + 5) % 12 )) "anchor = \"$(echo center top-left top-right bottom-left bottom-right | cut -d' ' -f$(( e % 5 + 1 )))\"")"
done
seed pictures-remap-compressed 1 "$(pic 1 7 'remap = true
bits = 4
compression = 9')$(pic 4 2 'compression = 0' deep.bmp)"
text() {  # layout, justify, extra
  printf '\n[[item]]\ntype = "text"\ntext = "Line one of a page\\nand the second line\\nthree"\nlayout = %s\njustify = "%s"\nspeed = 80\ndisplay = 1\nfont_height = 14\nmargin = 3\n%s\n' "$1" "$2" "${3:-}"
}
for l in 0 1 2 3 4 5; do
  j=$(echo left center right | cut -d' ' -f$(( l % 3 + 1 )))
  seed "text-layout-$l" $(( l % 2 * 2 )) "$(text $l $j 'bold = true
italic = true
underline = true
restore = true')$(text $l $j 'transparent = true
box_width = 100
box_height = 60
anchor = "bottom-right"')"
done
seed sounds 0 $'[[item]]\ntype = "sound"\nfile = "beep.wav"\nhold = true\n[[item]]\ntype = "sound"\nfile = "tune.mid"\n'"$(pic 10 11)"
seed animation 2 $'[[item]]\ntype = "animation"\nanchor = "top-right"\nwidth = 30\nheight = 20\nloop = 2\nclose_on_clear = false\nclose_on_header = true\nframes = [ { file = "f0.bmp", delay = 60, x = 2, restore = true }, { file = "f1.bmp", delay = 30, x = 12, y = 6, transparent = 0 } ]\n'"$(pic 8 3)"
for s in arith strings drawing pictures loop; do
  seed "script-$s" 0 "[[item]]
type = \"script\"
file = \"$s.txt\"
pictures = [ { number = 1, file = \"pic.bmp\" } ]
sounds = [ { number = 1, file = \"beep.wav\" } ]"
done
seed script-palette-input 9 $'[[item]]\ntype = "script"\nfile = "pictures.txt"\npictures = [ { number = 1, file = "deep.bmp" } ]\nsounds = [ { number = 1, file = "tune.mid" } ]'
seed everything-preview 16 "$(pic 6 5)$(text 3 center)"$'\n[[item]]\ntype = "script"\nfile = "loop.txt"\n'
seed everything-typed 8 "$(text 2 left)$(pic 9 1)"$'\n[[item]]\ntype = "sound"\nfile = "beep.wav"\n[[item]]\ntype = "script"\nfile = "drawing.txt"\n'
seed everything-clicked 12 "$(pic 0 4)"$'\n[[item]]\ntype = "animation"\nframes = [ { file = "f0.bmp" }, { file = "f1.bmp", x = 1 } ]\n'"$(text 4 right)"
printf ':loop\nfillrect(0,0,5,5)\n:loop2\n' > "$work/labels.txt"
seed script-cannot-start 0 $'[[item]]\ntype = "script"\nfile = "labels.txt"\n'
seed config-typed 40 "$(pic 2 3)"
seed config-clicked 44 "$(text 1 center)"
echo "make-corpus: wrote $(ls "$out"/*.saver | wc -l) seeds to $out"
