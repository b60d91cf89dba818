#!/usr/bin/env bash
# Generates the comparison workload into FOLDER: photo-like 4000 x 3000 JPEGs
# at quality 90 (4:2:0) and 1920 x 1080 PNGs, from fixed seeds; 24-megapixel
# JPEGs made from them, and folders of small files cut from them.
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

# 24-megapixel photos (6000 x 4000) for the thumbnail job.
for i in $(seq 1 "$count"); do
  big="$folder/big$i.jpg"
  [ -s "$big" ] || "$im" "$folder/photo$i.jpg" -resize '6000x4000!' -quality 90 -sampling-factor 2x2,1x1,1x1 "$big"
done

# Many small files, cut from the photos: SMALL_COUNT 64 x 64 PNGs and as many
# 256 x 256 JPEGs (as many as the photos give, up to that count).
small=${SMALL_COUNT:-2000}
if [ "$(ls "$folder/small64" 2>/dev/null | wc -l)" -lt "$small" ]; then
  rm -rf "$folder/small64" && mkdir -p "$folder/small64"
  "$im" "$folder/photo1.jpg" -crop 3968x2944+0+0 +repage -crop 64x64 +repage "$folder/small64/t%04d.png"
  ls "$folder/small64"/*.png | tail -n +$((small + 1)) | xargs -r rm
fi
if [ "$(ls "$folder/small256" 2>/dev/null | wc -l)" -lt "$small" ]; then
  rm -rf "$folder/small256" && mkdir -p "$folder/small256"
  for i in $(seq 1 "$count"); do
    [ "$(ls "$folder/small256" | wc -l)" -ge "$small" ] && break
    "$im" "$folder/photo$i.jpg" -resize '5120x3840!' -crop 256x256 +repage -quality 90 \
      -sampling-factor 2x2,1x1,1x1 "$folder/small256/p${i}_%03d.jpg"
  done
  ls "$folder/small256"/*.jpg | tail -n +$((small + 1)) | xargs -r rm
fi
