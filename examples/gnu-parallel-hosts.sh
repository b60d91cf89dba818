#!/bin/bash
# Converts a folder tree of photos on several hosts with GNU parallel: the
# batch is cut into shards, and parallel hands them out to the hosts, one
# shard per host at a time, each converting with every core of its host.
# The folders must have the same path on every host (a shared file system),
# so the shards together give exactly what one run of the whole batch
# gives. A shard that fails is retried and carries on where it stopped
# (--skip-existing). Paths may hold spaces and quotes: parallel -q quotes
# every word of the command before the shell of each host reads it.
#
#   HOSTS=node1,node2,node3 ./gnu-parallel-hosts.sh "/shared/my photos" /shared/converted

set -euo pipefail

INPUT=${1:?usage: $0 INPUT_FOLDER OUTPUT_FOLDER}
OUTPUT=${2:?usage: $0 INPUT_FOLDER OUTPUT_FOLDER}
HOSTS=${HOSTS:-:}  # ":" is this machine
SHARDS=${SHARDS:-32}

seq 1 "$SHARDS" | parallel -q --sshlogin "$HOSTS" --jobs 1 --retries 3 --halt soon,fail=1 \
  rasterra-cli convert --quiet \
  --shard "{}/$SHARDS" \
  --skip-existing \
  --format jpg --jpg-quality 85 --resize long:2048 \
  --output-dir "$OUTPUT" \
  "$INPUT"
