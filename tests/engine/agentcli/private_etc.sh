#!/usr/bin/env bash
# Runs a test program in a private mount namespace with a writable overlay on /etc, so that tests can write
# files the wrapped CLIs read from /etc (their managed settings) without touching the machine's own. Where
# no namespace can be made, the program runs as it is and QUV_PRIVATE_ETC is left unset: such tests skip.
set -u
if [ "${QUV_PRIVATE_ETC:-}" = "inside" ]; then
  scratch="$1"
  shift
  if mount -t tmpfs quv-etc "$scratch" && mkdir "$scratch/upper" "$scratch/work" &&
    mount -t overlay quv-etc -o "lowerdir=/etc,upperdir=$scratch/upper,workdir=$scratch/work" /etc; then
    export QUV_PRIVATE_ETC=overlay
  else
    unset QUV_PRIVATE_ETC
  fi
  exec "$@"
fi
scratch="$(mktemp -d)"
if unshare --mount --propagation private true 2>/dev/null; then
  QUV_PRIVATE_ETC=inside unshare --mount --propagation private "$0" "$scratch" "$@"
  status=$?
else
  "$@"
  status=$?
fi
rmdir "$scratch" 2>/dev/null
exit $status
