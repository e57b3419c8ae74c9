#!/usr/bin/env bash
# Several sets of test services started at once, as two runs of the suite on
# one machine do: each must come up, on its own ports, and answer there, and
# no install may fail (a port taken by someone else between the check and the
# bind is retried, and is not what this is about).
set -uo pipefail
services=${1:?path of test-services.sh}
sets=${2:-4}
# Without the servers there is nothing to start; under CI the suite's own
# start of the services has failed on that already.
for bin in redis-server mariadb-install-db; do command -v "$bin" >/dev/null || exit 77; done
root=$(mktemp -d /tmp/quorin-sidebyside.XXXXXX)
trap 'for i in $(seq 1 "$sets"); do QUORIN_SERVICES_DIR=$root/$i "$services" stop >/dev/null 2>&1; done; rm -rf "$root"' EXIT

for i in $(seq 1 "$sets"); do
  QUORIN_SERVICES_DIR=$root/$i "$services" start >"$root/out$i" 2>"$root/err$i" &
done
wait

fail=0
for i in $(seq 1 "$sets"); do
  if grep -q 'install-db failed\|did not come up' "$root/err$i"; then
    echo "set $i:"; cat "$root/err$i"; fail=1; continue
  fi
  eval "$(QUORIN_SERVICES_DIR=$root/$i "$services" env)"
  if ! mariadb --no-defaults -uroot --socket="$QUORIN_TEST_MYSQL_SOCKET" -e 'select 1' >/dev/null 2>&1; then
    echo "set $i: its mariadb does not answer on $QUORIN_TEST_MYSQL_SOCKET"; fail=1
  fi
  if [ "$(redis-cli -u "redis://$QUORIN_TEST_REDIS" ping 2>&1)" != PONG ]; then
    echo "set $i: its redis does not answer on $QUORIN_TEST_REDIS"; fail=1
  fi
done
ports=$(cat "$root"/out* | grep -o '127.0.0.1:[0-9]*' | sort)
if [ -n "$(uniq -d <<<"$ports")" ]; then echo "ports shared between sets: $(uniq -d <<<"$ports")"; fail=1; fi
exit $fail
