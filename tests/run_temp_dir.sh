#!/usr/bin/env bash
# Each run of the suite keeps its temp files apart from other runs:
# scripts/run-tests.sh gives it a TMPDIR inside the run's own state dir.
# Skips only outside run-tests.sh, which always names that dir.
[ -n "${QUORIN_SERVICES_DIR:-}" ] || exit 77
case "${TMPDIR:-}" in
  "$QUORIN_SERVICES_DIR"/*) ;;
  *) echo "TMPDIR is '${TMPDIR:-}', not a dir of this run ($QUORIN_SERVICES_DIR)"; exit 1 ;;
esac
[ -d "$TMPDIR" ] && [ -w "$TMPDIR" ] || { echo "TMPDIR $TMPDIR is not a writable dir"; exit 1; }
