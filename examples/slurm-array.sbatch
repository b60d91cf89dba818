#!/bin/bash
# Converts a folder tree of photos as a Slurm job array: array task K of N
# converts shard K/N. Every task reads and writes the same shared folders,
# so the tasks together give exactly what one run of the whole batch gives.
# A task that fails or is preempted is run again and carries on where it
# stopped (--skip-existing).
#
#   sbatch --export=ALL,INPUT=/shared/photos,OUTPUT=/shared/converted slurm-array.sbatch
#
# Tasks that failed are run again by their indices, with the shard count of
# the whole array in SHARDS (the rerun's own array is not the whole one):
#
#   sbatch --array=3,7 --export=ALL,SHARDS=16,INPUT=/shared/photos,OUTPUT=/shared/converted slurm-array.sbatch
#
#SBATCH --job-name=rasterra-convert
#SBATCH --array=1-16
#SBATCH --cpus-per-task=4
# A conversion holds about 8 bytes per source pixel at its peak: 4 jobs of
# at most 100 megapixels (--max-pixels) need 3.2 GB and the program's 64 MB.
#SBATCH --mem-per-cpu=1G
#SBATCH --time=04:00:00
#SBATCH --requeue
#SBATCH --output=rasterra-%A_%a.log

set -euo pipefail

INPUT=${INPUT:?set INPUT to the folder of images}
OUTPUT=${OUTPUT:?set OUTPUT to the output folder}

# Array indices run from 1 to the shard count. Without SHARDS, the array must
# be the whole range 1-N, and N is the shard count.
if [ -z "${SHARDS:-}" ]; then
  if [ "${SLURM_ARRAY_TASK_MIN}" != 1 ] || [ "${SLURM_ARRAY_TASK_COUNT}" != "${SLURM_ARRAY_TASK_MAX}" ]; then
    echo "slurm-array.sbatch: the array ${SLURM_ARRAY_TASK_MIN}..${SLURM_ARRAY_TASK_MAX} is not 1-N:" \
      "set SHARDS to the task count of the whole array (sbatch --export=ALL,SHARDS=N,...)" >&2
    exit 2
  fi
  SHARDS=${SLURM_ARRAY_TASK_MAX}
fi

exec rasterra-cli convert \
  --shard "${SLURM_ARRAY_TASK_ID}/${SHARDS}" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --max-pixels 100000000 \
  --skip-existing \
  --format jpg --jpg-quality 85 --resize long:2048 \
  --output-dir "$OUTPUT" \
  "$INPUT"
