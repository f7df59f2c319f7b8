#!/usr/bin/env bash
# Draws the pictures of the sample installation with ImageMagick:
#   animat1.gif .. animat5.gif  small animations of turning machines (fan, pump, gear,
#                               motor, turbine), shown on the desktop while a drive runs;
#   help.jpg                    the banner of the help window.
# Usage: make_pictures.sh CONVERT OUTDIR [FONT]
set -euo pipefail
convert=$1
out=$2
font=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# spin NAME STEP HUB... : the base picture $work/NAME-rotor.png turned in STEP-degree frames
# over one symmetric period, with the still picture $work/NAME-still.png (if any) on top.
spin() {
    local name=$1 step=$2 period=$3 frames=() angle i=0
    for ((angle = 0; angle < period; angle += step)); do
        local f="$work/$name-$(printf %02d $i).png"
        "$convert" "$work/$name-rotor.png" -background none -virtual-pixel transparent \
            -distort SRT "$angle" "$f"
        if [[ -f $work/$name-still.png ]]; then
            "$convert" "$f" "$work/$name-still.png" -compose over -composite "$f"
        fi
        "$convert" "$f" -resize 64x64 "$f"
        frames+=("$f")
        i=$((i + 1))
    done
    "$convert" -delay 6 -dispose Background -loop 0 "${frames[@]}" "$out/$name.gif"
}

# 1: a fan, three blades in a ring.
"$convert" -size 128x128 xc:none -fill '#2f6db5' -stroke '#1c4275' -strokewidth 2 \
    -draw 'ellipse 64,34 13,28 0,360' \
    -draw 'ellipse 64,34 13,28 0,360' -distort SRT 0 \
    "$work/blade.png"
"$convert" -size 128x128 xc:none \
    \( "$work/blade.png" \) -compose over -composite \
    \( "$work/blade.png" -background none -virtual-pixel transparent -distort SRT 120 \) -composite \
    \( "$work/blade.png" -background none -virtual-pixel transparent -distort SRT 240 \) -composite \
    -fill '#d9dde3' -stroke '#555' -strokewidth 2 -draw 'circle 64,64 64,52' \
    "$work/animat1-rotor.png"
"$convert" -size 128x128 xc:none -fill none -stroke '#444' -strokewidth 5 \
    -draw 'circle 64,64 64,4' "$work/animat1-still.png"
spin animat1 15 120

# 2: a pump, an impeller of six curved vanes in a volute.
"$convert" -size 128x128 xc:none -fill none -stroke '#1b7f5a' -strokewidth 7 \
    -draw 'path "M 64,64 Q 80,44 70,16"' \
    "$work/vane.png"
args=()
for a in 0 60 120 180 240 300; do
    args+=( \( "$work/vane.png" -background none -virtual-pixel transparent -distort SRT "$a" \) -composite )
done
"$convert" -size 128x128 xc:none -fill '#e8f3ee' -stroke none -draw 'circle 64,64 64,10' \
    -compose over "${args[@]}" -fill '#1b7f5a' -draw 'circle 64,64 64,54' \
    "$work/animat2-rotor.png"
"$convert" -size 128x128 xc:none -fill none -stroke '#333' -strokewidth 5 \
    -draw 'circle 64,64 64,6' -fill '#333' -draw 'rectangle 100,2 126,22' "$work/animat2-still.png"
spin animat2 10 60

# 3: a gear of twelve teeth.
args=()
for a in $(seq 0 30 330); do
    args+=( \( -size 128x128 xc:none -fill '#b5651d' -draw 'rectangle 57,6 71,26' \
             -background none -virtual-pixel transparent -distort SRT "$a" \) -composite )
done
"$convert" -size 128x128 xc:none -fill '#b5651d' -stroke '#7a430f' -strokewidth 2 \
    -draw 'circle 64,64 64,22' -compose over "${args[@]}" \
    -fill '#f4e3cf' -stroke '#7a430f' -draw 'circle 64,64 64,50' \
    -fill '#7a430f' -draw 'circle 64,36 64,31' -draw 'circle 64,92 64,87' \
    "$work/animat3-rotor.png"
spin animat3 5 30

# 4: a motor seen from its end: a turning shaft with a key, in a ribbed frame.
"$convert" -size 128x128 xc:none -fill '#cfd4da' -stroke '#555' -strokewidth 2 \
    -draw 'circle 64,64 64,34' -fill '#8a939c' -draw 'circle 64,64 64,50' \
    -fill '#c0392b' -stroke none -draw 'rectangle 60,34 68,48' \
    "$work/animat4-rotor.png"
"$convert" -size 128x128 xc:none -fill none -stroke '#2c3e50' -strokewidth 10 \
    -draw 'circle 64,64 64,12' -stroke '#2c3e50' -strokewidth 4 \
    -draw 'line 64,0 64,10' -draw 'line 64,118 64,127' -draw 'line 0,64 10,64' -draw 'line 118,64 127,64' \
    "$work/animat4-still.png"
spin animat4 30 360

# 5: a turbine with eight straight blades.
args=()
for a in 0 45 90 135 180 225 270 315; do
    args+=( \( -size 128x128 xc:none -fill '#8e44ad' -stroke '#5b2c6f' -strokewidth 2 \
             -draw 'polygon 60,60 68,60 78,10 62,14' \
             -background none -virtual-pixel transparent -distort SRT "$a" \) -composite )
done
"$convert" -size 128x128 xc:none -compose over "${args[@]}" \
    -fill '#f1e6f6' -stroke '#5b2c6f' -strokewidth 2 -draw 'circle 64,64 64,50' \
    "$work/animat5-rotor.png"
spin animat5 9 45

# The help banner, 511 x 105 like the window's picture.
"$convert" -size 511x105 gradient:'#1f4e79-#3a86c8' \
    -fill '#ffffff30' -stroke none -draw 'circle 450,52 450,2' -draw 'circle 450,52 450,22' \
    "$work/help.png"
if [[ -n $font && -f $font ]]; then
    "$convert" "$work/help.png" -font "$font" -fill white \
        -pointsize 30 -annotate +24+48 'DriveDesk' \
        -pointsize 15 -annotate +24+82 '变频器调试监控软件  ·  inverter monitoring software' \
        "$work/help.png"
fi
"$convert" "$work/help.png" "$work/animat1-00.png" -geometry +430+20 -compose over -composite \
    -quality 90 "$out/help.jpg"
