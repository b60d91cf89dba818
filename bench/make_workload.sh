#!/usr/bin/env bash
# Generates the comparison workload into FOLDER: photo-like 4000 x 3000 JPEGs
# at quality 90 (4:2:0) and 1920 x 1080 PNGs, from fixed seeds.
#   bench/make_workload.sh FOLDER [COUNT]
set -euo pipefail
folder=$1
count=${2:-4}
im=/usr/bin/convert
mkdir -p "$folder"
for i in $(seq 1 "$count"); do
  jpg="$folder/photo$i.jpg"
  png="$folder/screen$i.png"
  if [ ! -s "$jpg" ]; then
    # A plasma fractal for texture, a gradient for light, shapes for edges,
    # a slight blur and Gaussian noise so it compresses like a photo.
    "$im" -size 1000x750 -seed "$i" plasma:fractal -resize '4000x3000!' \
      \( -size 4000x3000 gradient:'#203050-#e0c080' \) -compose blend -define compose:args=60 -composite \
      -fill '#c04020' -draw "circle $((800 + i * 300)),1500 $((1400 + i * 300)),1900" \
      -fill '#2080c0' -draw "rectangle 2600,400 3600,$((1200 + i * 100))" \
      -blur 0x1.2 -seed "$i" -attenuate 0.5 +noise Gaussian \
      -quality 90 -sampling-factor 2x2,1x1,1x1 "$jpg"
  fi
  if [ ! -s "$png" ]; then
    "$im" "$jpg" -resize '1920x1080!' -define png:compression-level=6 "$png"
  fi
done
