#!/bin/sh
# Peak memory of `rasterra-cli convert` on each forged file of
# tests/data/forged: tiny files whose headers declare 20000 x 20000 or
# 16000 x 16000 pixels. Each conversion must fail and stay under the budget.
# usage: bench/forged_memory.sh [path/to/rasterra-cli] [budget in KB]
set -u
cli=${1:-build/bin/rasterra-cli}
budget=${2:-65536}
here=$(dirname "$0")
forged="$here/../tests/data/forged"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
printf '%-24s %8s %12s  %s\n' file bytes "peak RSS KB" result
for f in "$forged"/*_*.*; do
  case "$f" in *.py) continue ;; esac
  /usr/bin/time -f '%M' -o "$out/rss" "$cli" convert -q -f png -o "$out" "$f" >/dev/null 2>&1
  rc=$?
  rss=$(tail -n 1 "$out/rss")
  result="refused"
  [ "$rc" -eq 0 ] && { result="CONVERTED"; status=1; }
  [ "$rss" -gt "$budget" ] && { result="$result, OVER BUDGET"; status=1; }
  printf '%-24s %8s %12s  %s\n' "$(basename "$f")" "$(wc -c <"$f")" "$rss" "$result"
done
exit $status
