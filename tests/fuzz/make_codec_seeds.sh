#!/bin/sh
# Makes the seeds of the WebP, AVIF, HEIF, JPEG XL and camera raw fuzz targets
# with the codecs' own encoders (packages webp, libavif-bin, libheif-examples,
# libjxl-tools, imagemagick): small pictures in each variant the readers take.
set -eu
seeds=$(cd "$(dirname "$0")" && pwd)/seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -size 23x17 gradient:red-blue -depth 8 opaque.png
convert -size 23x17 gradient:yellow-green \( -size 23x17 gradient:white-black -rotate 90 -resize 23x17! \) \
  -alpha off -compose copy_opacity -composite alpha.png
convert -size 16x16 xc:gray50 -depth 16 deep.png
convert -size 15x9 gradient:white-navy -colorspace gray grey.png
convert -delay 10 opaque.png alpha.png -resize 23x17! anim.gif

w=$seeds/webp_reader
cwebp -quiet -q 60 -m 0 opaque.png -o "$w/lossy.webp"
cwebp -quiet -q 60 -m 0 -alpha_q 50 alpha.png -o "$w/lossy_alpha.webp"
cwebp -quiet -lossless -z 1 alpha.png -o "$w/lossless_alpha.webp"
cwebp -quiet -lossless -z 1 grey.png -o "$w/lossless_grey.webp"
gif2webp -quiet anim.gif -o "$w/animated.webp"
gif2webp -quiet -lossy -q 40 anim.gif -o "$w/animated_lossy.webp"

a=$seeds/avif_reader
avifenc -s 10 -j 1 -y 420 opaque.png "$a/yuv420.avif" >/dev/null
avifenc -s 10 -j 1 -y 444 alpha.png "$a/yuv444_alpha.avif" >/dev/null
avifenc -s 10 -j 1 -d 10 -y 422 opaque.png "$a/ten_bit_422.avif" >/dev/null
avifenc -s 10 -j 1 -y 400 grey.png "$a/monochrome.avif" >/dev/null
avifenc -s 10 -j 1 --lossless grey.png "$a/lossless.avif" >/dev/null

h=$seeds/heif_reader
heif-enc -q 30 opaque.png -o "$h/eight_bit.heic" >/dev/null
heif-enc -q 30 alpha.png -o "$h/alpha.heic" >/dev/null
heif-enc -q 30 -b 10 deep.png -o "$h/ten_bit.heic" >/dev/null
heif-enc -q 30 -t 8 opaque.png -o "$h/thumbnail.heic" >/dev/null
heif-enc -q 30 opaque.png alpha.png -o "$h/two_images.heic" >/dev/null

j=$seeds/jxl_reader
cjxl -d 0 -e 1 alpha.png "$j/lossless_alpha.jxl" 2>/dev/null
cjxl -d 2 -e 3 opaque.png "$j/lossy.jxl" 2>/dev/null
cjxl -d 2 -e 3 alpha.png "$j/lossy_alpha.jxl" 2>/dev/null
cjxl -d 0 -e 1 grey.png "$j/grey.jxl" 2>/dev/null
cjxl -d 0 -e 1 --container=1 opaque.png "$j/container.jxl" 2>/dev/null
cjxl -d 0 -e 1 anim.gif "$j/animated.jxl" 2>/dev/null

# Metadata in containers: EXIF (turned, with GPS) and XMP beside the image,
# and AVIF's rotation and mirroring; the metadata target reads them too.
m=$seeds/metadata
convert opaque.png meta.jpg
exiftool -q -overwrite_original -Orientation#=6 -GPSLatitude=1 -GPSLatitudeRef=N -XMP-dc:Creator=x meta.jpg
cwebp -quiet -lossless -z 1 -metadata all meta.jpg -o "$w/exif_xmp.webp"
cp "$w/exif_xmp.webp" "$m/exif_xmp.webp"
cjxl meta.jpg "$j/exif_xmp.jxl" --quiet 2>/dev/null  # Brotli-compressed boxes
cp "$j/exif_xmp.jxl" "$m/exif_xmp.jxl"
avifenc -s 10 -j 1 --irot 1 --imir 0 meta.jpg "$a/exif_irot_imir.avif" >/dev/null
# The camera raw seeds are DNG files from tests/support/dng_fixture.h.
