#!/bin/bash
# Converts a folder tree of photos as a Slurm job array: array task K of N
# converts shard K/N. Every task reads and writes the same shared folders,
# so the tasks together give exactly what one run of the whole batch gives.
# A task that fails or is preempted is run again and carries on where it
# stopped (--skip-existing).
#
#   sbatch --export=ALL,INPUT=/shared/photos,OUTPUT=/shared/converted slurm-array.sbatch
#
#SBATCH --job-name=rasterra-convert
#SBATCH --array=1-16
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=1G
#SBATCH --time=04:00:00
#SBATCH --requeue
#SBATCH --output=rasterra-%A_%a.log

set -euo pipefail

INPUT=${INPUT:?set INPUT to the folder of images}
OUTPUT=${OUTPUT:?set OUTPUT to the output folder}

# Array indices must run from 1 to the task count (--array=1-N).
exec rasterra-cli convert \
  --shard "${SLURM_ARRAY_TASK_ID}/${SLURM_ARRAY_TASK_COUNT}" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --skip-existing \
  --format jpg --jpg-quality 85 --resize long:2048 \
  --output-dir "$OUTPUT" \
  "$INPUT"
