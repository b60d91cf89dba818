#!/usr/bin/env bash
# Times rasterra-cli against ImageMagick and libvips on the same conversion
# jobs and prints a table of medians and the ratio to the fastest peer. The
# peers run in two forms: a loop, one file after another, and `xargs -P`
# with one process per core; rasterra-cli converts the batch with one job
# per core (its default). Peak memory: one file with each tool, and the
# whole batch with rasterra-cli.
#   bench/compare.sh [path/to/rasterra-cli]
# WebP and AVIF output are timed against the libraries' own tools (cwebp,
# avifenc) and libvips in a second table.
# Environment: WORKLOAD (folder to keep the generated images, default a temp
# folder), COUNT (files per job, default 8), RUNS (hyperfine runs, default 3),
# CORES (parallel form and rasterra jobs, default nproc), ONLY (job numbers
# to run, e.g. "2 3", "library" for the WebP and AVIF table, or "scaling" for
# the --jobs comparison; default all).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "${1:-$here/../build/bin/rasterra-cli}")
count=${COUNT:-8}
cores=${CORES:-$(nproc)}
runs=${RUNS:-3}
im=/usr/bin/convert
for tool in hyperfine vips "$im" /usr/bin/time xargs; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (make deps installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=${WORKLOAD:-$work/data}
echo "Generating the workload in $data ..."
"$here/make_workload.sh" "$data" "$count"
jpgs=$(ls "$data"/photo*.jpg | head -n "$count" | tr '\n' ' ')
pngs=$(ls "$data"/screen*.png | head -n "$count" | tr '\n' ' ')
bigs=$(ls "$data"/big*.jpg | head -n "$count" | tr '\n' ' ')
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
  "8 24 MP thumbnail 800|-f jpg --jpg-quality 90 --resize long:800 --filter lanczos3 --fast-downscale|$bigs|jpg|-filter Lanczos -resize 800x800 -quality 90 -sampling-factor 2x2,1x1,1x1|thumbnail IN OUT[Q=90,subsample-mode=on] 800"
  "9 JPEG to PNG adaptive 9|-f png --png-compression 9 --png-filter adaptive|$jpgs|png|-define png:compression-level=9|pngsave IN OUT --compression 9 --filter all"
)

per_file() {  # per_file TOOL-TEMPLATE EXT INPUTS: one command per file, one a line
  local template=$1 ext=$2 inputs=$3
  for f in $inputs; do
    local line=${template//IN/$f}
    echo "${line//OUT/$out/$(basename "${f%.*}").$ext}"
  done
}
loop() { per_file "$@" | paste -sd ';'; }  # the commands in a shell loop
parallel_form() {  # the commands under xargs -P, one process per core
  local list
  list=$(mktemp "$work/commands.XXXXXX")
  per_file "$@" >"$list"
  echo "xargs -d '\\n' -P $cores -n 1 sh -c < $list"
}

printf '\n%-24s %9s %9s %9s %9s %9s %6s   %s\n' "job" "rasterra" "IM loop" "IM -P" "vips loop" "vips -P" "ratio" \
  "peak RSS MB: one file rasterra / IM / vips, batch rasterra"
for job in "${jobs[@]}"; do
  IFS='|' read -r name ropts inputs ext imopts vipscmd <<<"$job"
  if [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" ${name%% *} "* ]]; then continue; fi
  first=${inputs%% *}
  rcmd="$cli convert -q --overwrite -o $out/r --jobs $cores $ropts $inputs"
  if [ "$imopts" = "BMP3:" ]; then imtemplate="$im IN BMP3:OUT"; else imtemplate="$im IN $imopts OUT"; fi
  if [ "$vipscmd" = "copy IN OUT" ]; then vtemplate="vips copy IN OUT"; else vtemplate="vips $vipscmd"; fi
  imloop=$(loop "$imtemplate" "$ext" "$inputs")
  impar=$(parallel_form "$imtemplate" "$ext" "$inputs")
  vloop=$(loop "$vtemplate" "v.$ext" "$inputs")
  vpar=$(parallel_form "$vtemplate" "v.$ext" "$inputs")
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/job.json" \
    -n rasterra "$rcmd" -n imloop "$imloop" -n impar "$impar" -n vloop "$vloop" -n vpar "$vpar" >/dev/null 2>&1
  read -r tr til tip tvl tvp <<<"$(python3 - "$work/job.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print(*(results[name] for name in ("rasterra", "imloop", "impar", "vloop", "vpar")))
PY
)"
  rss() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident/ {printf "%.0f", $6 / 1024}'; }
  rr=$(rss $cli convert -q --overwrite -o "$out/m" $ropts "$first")
  rb=$(rss $cli convert -q --overwrite -o "$out/m" --jobs "$cores" $ropts $inputs)
  if [ "$imopts" = "BMP3:" ]; then ri=$(rss $im "$first" "BMP3:$out/m.bmp"); else ri=$(rss $im "$first" $imopts "$out/m.$ext"); fi
  vone=${vipscmd//IN/$first}; vone=${vone//OUT/$out/mv.$ext}
  rv=$(rss vips $vone)
  ratio=$(python3 -c "print(f'{$tr / min($til, $tip, $tvl, $tvp):.2f}')")
  printf '%-24s %8.2fs %8.2fs %8.2fs %8.2fs %8.2fs %6s   %s / %s / %s, %s\n' \
    "$name" "$tr" "$til" "$tip" "$tvl" "$tvp" "$ratio" "$rr" "$ri" "$rv" "$rb"
  if [ "$ext" = png ]; then  # what the files weigh, summed over the job's inputs
    mb() { local total=0 f; for f in $inputs; do total=$((total + $(stat -c %s "$1/$(basename "${f%.*}")$2"))); done; echo $((total / 1000000)); }
    echo "  output MB: rasterra $(mb "$out/r" .png), ImageMagick $(mb "$out" .png), vips $(mb "$out" .v.png)"
  fi
done
echo
echo "Medians of $runs runs over $count files per job, $cores cores; ratio = rasterra / fastest peer in either form."

# Many small files: rasterra-cli converts the folder; ImageMagick's mogrify
# and vipsthumbnail (its best form for many files: one process for many)
# take 250 files a process under xargs -P, one process per core. The PNGs
# are written at level 6 without filters by all three.
if [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" small "* ]]; then
  printf '\n%-24s %9s %9s %9s %6s   %s\n' "many small files" "rasterra" "mogrify" "vipsthumb" "ratio" "system time rasterra"
  # name | folder | pattern | side | rasterra options | mogrify options | vipsthumbnail output
  small_jobs=(
    "64x64 PNG to JPEG q90|$data/small64|*.png|64|-f jpg --jpg-quality 90|-format jpg -quality 90|%s.jpg[Q=90]"
    "256x256 JPEG to PNG 6|$data/small256|*.jpg|256|-f png --png-compression 6|-format png -quality 60|%s.png[compression=6]"
  )
  for job in "${small_jobs[@]}"; do
    IFS='|' read -r name dir pattern side ropts mopts vout <<<"$job"
    rm -rf "$out/sr" "$out/sm" "$out/sv" && mkdir -p "$out/sr" "$out/sm" "$out/sv"
    rcmd="$cli convert -q --overwrite -o $out/sr --jobs $cores $ropts $dir"
    mcmd="find $dir -name '$pattern' -print0 | xargs -0 -P $cores -n 250 mogrify -path $out/sm $mopts"
    vcmd="find $dir -name '$pattern' -print0 | xargs -0 -P $cores -n 250 vipsthumbnail -s $side -o '$out/sv/$vout'"
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/small.json" \
      -n rasterra "$rcmd" -n mogrify "$mcmd" -n vips "$vcmd" >/dev/null 2>&1
    sys=$( { /usr/bin/time -f '%S s system, %U s user' $rcmd >/dev/null; } 2>&1 )
    python3 - "$work/small.json" "$name" "$sys" <<'PY'
import json, sys
t = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"{sys.argv[2]:<24} {t['rasterra']:8.2f}s {t['mogrify']:8.2f}s {t['vips']:8.2f}s "
      f"{t['rasterra'] / min(t['mogrify'], t['vips']):6.2f}   {sys.argv[3]}")
PY
  done
fi

# WebP q80 and AVIF (quality 60 = quantizer 25, speed 6, 8 bits, 4:2:0) with
# the same settings in every tool; vips maps its Q through libheif, and its
# effort 3 is the AV1 speed 6.
# name | rasterra options | tool | tool command (IN OUT) | output extension | vips command (IN OUT)
library_jobs=(
  "8 JPEG to WebP q80|-f webp --webp-quality 80 --webp-effort 4|cwebp|cwebp -quiet -q 80 -m 4 IN -o OUT|webp|copy IN OUT[Q=80]"
  "9 JPEG to AVIF q60|-f avif --avif-quality 60 --avif-speed 6 --avif-depth 8 --avif-chroma 420|avifenc|avifenc -j 1 -s 6 -d 8 -y 420 --min 25 --max 25 IN OUT|avif|heifsave IN OUT --compression av1 --Q 60 --effort 3 --subsample-mode on"
)
if [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" library "* ]]; then
  printf '\n%-24s %9s %9s %9s %9s %9s %6s   %s\n' "job" "rasterra" "tool loop" "tool -P" "vips loop" "vips -P" \
    "ratio" "tool"
  for job in "${library_jobs[@]}"; do
    IFS='|' read -r name ropts tool ttemplate ext vipscmd <<<"$job"
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (make deps installs it)" >&2; continue; }
    rcmd="$cli convert -q --overwrite -o $out/r --jobs $cores $ropts $jpgs"
    tloop=$(loop "$ttemplate" "$ext" "$jpgs")
    tpar=$(parallel_form "$ttemplate" "$ext" "$jpgs")
    vloop=$(loop "vips $vipscmd" "v.$ext" "$jpgs")
    vpar=$(parallel_form "vips $vipscmd" "v.$ext" "$jpgs")
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/job.json" \
      -n rasterra "$rcmd" -n tloop "$tloop" -n tpar "$tpar" -n vloop "$vloop" -n vpar "$vpar" >/dev/null 2>&1
    python3 - "$work/job.json" "$name" "$tool" <<'PY'
import json, sys
t = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
names = ("rasterra", "tloop", "tpar", "vloop", "vpar")
ratio = t["rasterra"] / min(t[n] for n in names[1:])
print(f"{sys.argv[2]:<24} " + " ".join(f"{t[n]:8.2f}s" for n in names) + f" {ratio:6.2f}   {sys.argv[3]}")
PY
  done
  echo
  echo "Medians of $runs runs over $count JPEG photos, $cores cores; ratio = rasterra / fastest peer in either form."
fi

# How the batch scales with the cores: JPEG to JPEG with one row at a time
# (which still reads the next file ahead on a second thread), with one row
# per core, and with one row at a time held to a single core.
if [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" scaling "* ]]; then
  sopts="convert -q --overwrite -o $out/s -f jpg --jpg-quality 90"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/scaling.json" \
    -n one "taskset -c 0 $cli $sopts --jobs 1 $jpgs" -n jobs1 "$cli $sopts --jobs 1 $jpgs" \
    -n jobsN "$cli $sopts --jobs $cores $jpgs" >/dev/null 2>&1
  python3 - "$work/scaling.json" "$cores" <<'PY'
import json, sys
t = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
n = sys.argv[2]
print(f"\nJPEG to JPEG q90: --jobs 1 on one core {t['one']:.2f}s, --jobs 1 {t['jobs1']:.2f}s, --jobs {n} {t['jobsN']:.2f}s")
print(f"throughput of --jobs {n}: {t['jobs1'] / t['jobsN']:.2f} x --jobs 1, {t['one'] / t['jobsN']:.2f} x one core")
PY
fi
