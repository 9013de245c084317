#!/bin/bash
# Runs in the test VM as root, from the control share (/kelvor): mounts each
# host share at its host path, takes the caller's variables and folder, runs
# the job and leaves its exit code in /kelvor/rc for the host.
set -u
cd /kelvor
while read -r tag path; do
  mkdir -p "$path"
  if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,cache=mmap "$tag" "$path"; then
    echo "boot: cannot mount $path"
    echo 125 >/kelvor/rc
    exit
  fi
done </kelvor/mounts
source /kelvor/env
cd "$(cat /kelvor/cwd)"
status=0
bash /kelvor/job || status=$?
echo "$status" >/kelvor/rc
