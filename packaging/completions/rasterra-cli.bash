# bash completion for rasterra-cli                          -*- shell-script -*-

_rasterra_cli_convert_options="-f --format -o --output-dir --overwrite --settings --max-pixels --memory-limit
  --raw-preview
  --jpg-quality --png-compression --png-filter --tif-compression --bmp-colors --gif-colors
  --webp-quality --webp-lossless --webp-effort --avif-quality --avif-speed --avif-depth --avif-chroma
  --jxl-quality --jxl-distance --jxl-effort --jxl-lossless --heic-quality
  --resize --filter --fast-downscale --flip --rotate
  --watermark --watermark-position --watermark-offset --watermark-transparency
  --text --text-position --text-offset --text-box --text-align --text-font --text-size
  --text-color --text-background --text-style --text-shadow --text-transparency
  -j --jobs --shard --skip-existing -q --quiet -h --help --
  --no-auto-orient --metadata --strip-gps --to-srgb"
# Batch layout, naming, jobs and reports.
_rasterra_cli_convert_options+=" --no-enlarge --keep-tree --name --on-conflict --keep-dates
  --job --dry-run --report --files-from --null"

_rasterra_cli_positions="top-left top-center top-right center-left center center-right
  bottom-left bottom-center bottom-right"

_rasterra_cli_colours="black maroon green olive navy purple teal gray silver red lime
  yellow blue fuchsia aqua white"

# Files and folders: the word completed as a path.
_rasterra_cli_paths() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

# Completes the value of option $1; returns 1 when $1 takes no value.
_rasterra_cli_value() {
  local option=$1 cur=$2 values
  case $option in
    -f | --format) values="bmp jpg png tif gif pcx tga webp avif jxl heic" ;;
    -o | --output-dir)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return 0
      ;;
    --on-conflict) values="number overwrite skip newer" ;;
    --job | --report | --files-from)
      _rasterra_cli_paths "$cur"
      return 0
      ;;
    --name)
      COMPREPLY=()
      return 0
      ;;
    --settings | --watermark)
      _rasterra_cli_paths "$cur"
      return 0
      ;;
    --jpg-quality) values="0 5 6 7 8 9 10 15 20 25 30 35 40 45 50 55 60 65 70 75 80 85 90 95 100" ;;
    --png-compression) values="0 1 2 3 4 5 6 7 8 9" ;;
    --png-filter) values="none sub up average paeth adaptive" ;;
    --tif-compression) values="none ccitt1d g3fax1d g3fax2d g4fax lzw packbits" ;;
    --bmp-colors) values="24bit 65536 256 16 bw" ;;
    --gif-colors) values="256 128 64 32 16 8 4 bw" ;;
    --metadata) values="keep strip keep-icc" ;;
    --webp-effort) values="0 1 2 3 4 5 6" ;;
    --avif-speed) values="0 1 2 3 4 5 6 7 8 9 10" ;;
    --avif-depth) values="8 10" ;;
    --avif-chroma) values="420 444" ;;
    --jxl-effort) values="1 2 3 4 5 6 7 8 9" ;;
    --webp-quality | --avif-quality | --jxl-quality | --jxl-distance | --heic-quality)
      COMPREPLY=()
      return 0
      ;;
    --filter) values="none triangle hermite bell spline lanczos3 mitchell nearest linear fastlinear bilinear bicubic" ;;
    --flip) values="h v hv" ;;
    --rotate) values="-90 90 180" ;;
    --watermark-position | --text-position) values=$_rasterra_cli_positions ;;
    --text-align) values="left center right" ;;
    --text-style) values="bold italic underline strikeout regular" ;;
    --text-color | --text-background) values=$_rasterra_cli_colours ;;
    --resize | --watermark-offset | --watermark-transparency | --text | --text-offset | --text-box | \
      --text-font | --text-size | --text-transparency | -j | --jobs | --shard | --max-pixels | --memory-limit)
      COMPREPLY=()
      return 0
      ;;
    *) return 1 ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
  return 0
}

_rasterra_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "convert info --help --version" -- "$cur")
    return
  fi
  case ${COMP_WORDS[1]} in
    convert)
      local i
      for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
          _rasterra_cli_paths "$cur"
          return
        fi
      done
      _rasterra_cli_value "$prev" "$cur" && return
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_rasterra_cli_convert_options" -- "$cur")
      else
        _rasterra_cli_paths "$cur"
      fi
      ;;
    info)
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "-h --help --json" -- "$cur")
      else
        _rasterra_cli_paths "$cur"
      fi
      ;;
  esac
}

complete -F _rasterra_cli rasterra-cli
