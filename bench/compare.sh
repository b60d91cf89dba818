#!/usr/bin/env bash
# Times rasterra-cli against ImageMagick and libvips on the same conversion
# jobs and prints a table of medians, the ratio to the fastest peer, and the
# peak memory of one file per job.
#   bench/compare.sh [path/to/rasterra-cli]
# Environment: WORKLOAD (folder to keep the generated images, default a temp
# folder), COUNT (files per job, default 4), RUNS (hyperfine runs, default 3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "${1:-$here/../build/bin/rasterra-cli}")
count=${COUNT:-4}
runs=${RUNS:-3}
im=/usr/bin/convert
for tool in hyperfine vips "$im" /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (make deps installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=${WORKLOAD:-$work/data}
echo "Generating the workload in $data ..."
"$here/make_workload.sh" "$data" "$count"
jpgs=$(ls "$data"/photo*.jpg | head -n "$count" | tr '\n' ' ')
pngs=$(ls "$data"/screen*.png | head -n "$count" | tr '\n' ' ')
out=$work/out
mkdir -p "$out"

# name | rasterra options | inputs | output extension | ImageMagick options | vips command (IN OUT)
jobs=(
  "1 JPEG to PNG level 9|-f png --png-compression 9|$jpgs|png|-define png:compression-level=9 -define png:compression-filter=1 -define png:compression-strategy=0|pngsave IN OUT --compression 9 --filter none"
  "2 JPEG to JPEG q90|-f jpg --jpg-quality 90|$jpgs|jpg|-quality 90 -sampling-factor 2x2,1x1,1x1|jpegsave IN OUT --Q 90 --subsample-mode on"
  "3 resize 50% + JPEG|-f jpg --jpg-quality 90 --resize 50% --filter lanczos3|$jpgs|jpg|-filter Lanczos -resize 50% -quality 90 -sampling-factor 2x2,1x1,1x1|resize IN OUT[Q=90,subsample-mode=on] 0.5 --kernel lanczos3"
  "4 JPEG to GIF 256|-f gif --gif-colors 256|$jpgs|gif|-dither None -colors 256|gifsave IN OUT --dither 0 --bitdepth 8"
  "5 JPEG to TIFF LZW|-f tif --tif-compression lzw|$jpgs|tif|-compress LZW -define tiff:predictor=2|tiffsave IN OUT --compression lzw --predictor horizontal"
  "6 JPEG to BMP 24|-f bmp --bmp-colors 24bit|$jpgs|bmp|BMP3:|copy IN OUT"
  "7 PNG to JPEG q90|-f jpg --jpg-quality 90|$pngs|jpg|-quality 90 -sampling-factor 2x2,1x1,1x1|jpegsave IN OUT --Q 90 --subsample-mode on"
)

loop() {  # loop TOOL-TEMPLATE EXT INPUTS: one command per file, in a shell loop
  local template=$1 ext=$2 inputs=$3 script=""
  for f in $inputs; do
    local o="$out/$(basename "${f%.*}").$ext"
    script+="${template//IN/$f}; "
    script="${script//OUT/$o}"
  done
  echo "$script"
}

printf '\n%-24s %10s %12s %10s %8s   %s\n' "job" "rasterra" "ImageMagick" "libvips" "ratio" "peak RSS MB (rasterra / IM / vips)"
for job in "${jobs[@]}"; do
  IFS='|' read -r name ropts inputs ext imopts vipscmd <<<"$job"
  first=${inputs%% *}
  rcmd="$cli convert -q --overwrite -o $out/r $ropts $inputs"
  if [ "$imopts" = "BMP3:" ]; then
    imcmd=$(loop "$im IN BMP3:OUT" "$ext" "$inputs")
  else
    imcmd=$(loop "$im IN $imopts OUT" "$ext" "$inputs")
  fi
  if [ "$vipscmd" = "copy IN OUT" ]; then
    vcmd=$(loop "vips copy IN OUT" "v.$ext" "$inputs")
  else
    vcmd=$(loop "vips $vipscmd" "v.$ext" "$inputs")
  fi
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/job.json" \
    -n rasterra "$rcmd" -n imagemagick "$imcmd" -n libvips "$vcmd" >/dev/null 2>&1
  read -r tr ti tv <<<"$(python3 - "$work/job.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print(results["rasterra"], results["imagemagick"], results["libvips"])
PY
)"
  rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident/ {printf "%.0f", $6 / 1024}'; }
  rr=$(rss $cli convert -q --overwrite -o "$out/m" $ropts "$first")
  if [ "$imopts" = "BMP3:" ]; then ri=$(rss $im "$first" "BMP3:$out/m.bmp"); else ri=$(rss $im "$first" $imopts "$out/m.$ext"); fi
  vone=${vipscmd//IN/$first}; vone=${vone//OUT/$out/mv.$ext}
  rv=$(rss vips $vone)
  ratio=$(python3 -c "print(f'{$tr / min($ti, $tv):.2f}')")
  printf '%-24s %9.2fs %11.2fs %9.2fs %8s   %s / %s / %s\n' "$name" "$tr" "$ti" "$tv" "$ratio" "$rr" "$ri" "$rv"
done
echo
echo "Medians of $runs runs over $count files per job; ratio = rasterra / fastest peer."
