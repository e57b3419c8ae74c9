#!/usr/bin/env bash
# The HTTP server's cost per request beside a plain web server and the
# database's own client, in one run with one client (wrk, kept-alive):
#   nginx serving a static 200, quorin "/echo", the status page
#   "/plug/status", a db.base 20-row list page, and mariadb-slap sending
#   the list's statement over as many connections.
# Prints requests per second and the server's CPU time per request (user
# and system, from /proc) for each.
#
# Needs a release build, wrk, nginx and mariadb-slap on PATH, and the test
# MariaDB (scripts/test-services.sh start; eval "$(scripts/test-services.sh env)").
#   bench/http_side_by_side.sh [build dir, default build/release]
# Settings: THREADS (4), CONNS (16), SECS (10), PERF=1 records a profile of
# quorin during the list run into perf-list.data.
set -euo pipefail
build=${1:-build/release}
threads=${THREADS:-4}
conns=${CONNS:-16}
secs=${SECS:-10}
quorin=$(realpath "$build/quorin")
: "${QUORIN_TEST_MYSQL:?start scripts/test-services.sh and eval its env}"
db_host=${QUORIN_TEST_MYSQL%:*}
db_port=${QUORIN_TEST_MYSQL##*:}
table=http_bench_rows_$$

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  mariadb -h "$db_host" -P "$db_port" -u quorin -pquorin quorin_test -e "drop table if exists $table" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A loopback port the kernel has just given out, free again.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Waits up to 30 s for the URL to answer.
wait_url() {
  local end=$((SECONDS + 30))
  until curl -sf -o /dev/null "$1"; do
    [ "$SECONDS" -lt "$end" ] || { echo "no answer from $1" >&2; return 1; }
    sleep 0.2
  done
}

# CPU ticks (user + system) of the processes named, threads included.
ticks() {
  local sum=0 p f
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] || continue
    f=$(sed 's/^.*) //' "/proc/$p/stat")
    set -- $f
    sum=$((sum + ${12} + ${13}))
  done
  echo "$sum"
}

hz=$(getconf CLK_TCK)
printf '%-34s %12s %18s\n' target "req/s" "server CPU/req (us)"

# Runs wrk against the URL (extra wrk arguments after it) and prints the
# row; the server's pids are in $server_pids.
row() {
  local name=$1 url=$2
  shift 2
  local before after out reqs rate
  before=$(ticks $server_pids)
  out=$(wrk -t"$threads" -c"$conns" -d"${secs}s" "$@" "$url")
  after=$(ticks $server_pids)
  reqs=$(awk '/requests in/ {print $1}' <<<"$out")
  rate=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  if grep -q "Non-2xx" <<<"$out"; then echo "$name: wrk saw failed replies" >&2; fi
  printf '%-34s %12.0f %18.1f\n' "$name" "$rate" "$(echo "($after - $before) * 1000000 / $hz / $reqs" | bc -l)"
}

# nginx: a static 200 on loopback, its default worker count.
nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$nginx_port;
    location / { return 200 "ok"; }
  }
}
EOF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=($!)
wait_url "http://127.0.0.1:$nginx_port/"
server_pids="$(cat "$work/nginx/nginx.pid") $(pgrep -P "$(cat "$work/nginx/nginx.pid")" | tr '\n' ' ')"
row "nginx, static 200" "http://127.0.0.1:$nginx_port/"

# quorin with its control plugin and a db.base plugin listing 200 rows.
rows=$(seq -s, 1 200 | sed -E 's/([0-9]+)/(\1,concat("row-",\1))/g')
mariadb -h "$db_host" -P "$db_port" -u quorin -pquorin quorin_test \
  -e "drop table if exists $table; create table $table (id int primary key, name varchar(50)); insert into $table values $rows"
ctl_port=$(free_port)
mkdir -p "$work/quorin"
cat >"$work/quorin/appconf.json" <<EOF
[{"id":"dbbench","type":"db.base","conf":{
  "datasource":[{"id":"bench","connstring":"quorin:quorin@tcp($QUORIN_TEST_MYSQL)/quorin_test"}],
  "default-datasource":"bench","api-prefix":"/dbbench/","dbblock-max":64,
  "dbres":{"rows":{"\$sel":{"sql":"select id,name from $table","orderby":"id"}}}}}]
EOF
(cd "$work/quorin" && exec "$quorin" --ewsaddr=127.0.0.1:"$ctl_port" >out.txt 2>&1) &
pids+=($!)
server_pids=$!
base="http://127.0.0.1:$ctl_port"
wait_url "$base/echo"
list_body='{"page":2,"pagesize":20,"reqcnt":0}'
end=$((SECONDS + 30))
until curl -sf -d "$list_body" -H 'Content-Type: application/json' "$base/dbbench/rows/list" | grep -q '"row-40"'; do
  [ "$SECONDS" -lt "$end" ] || { echo "db.base list does not answer" >&2; cat "$work/quorin/out.txt" >&2; exit 1; }
  sleep 0.2
done

row "quorin /echo" "$base/echo"
row "quorin /plug/status" "$base/plug/status"
row "quorin /plug/status/workers" "$base/plug/status/workers"
cat >"$work/list.lua" <<EOF
wrk.method = "POST"
wrk.body = '$list_body'
wrk.headers["Content-Type"] = "application/json"
EOF
if [ "${PERF:-0}" = 1 ]; then
  perf record -g -o perf-list.data -p "$server_pids" -- sleep "$secs" >/dev/null 2>&1 &
fi
row "quorin db.base list, 20 rows" "$base/dbbench/rows/list" -s "$work/list.lua"

# The same statement straight from the database's own load client.
db_pid=$(cat "${QUORIN_SERVICES_DIR:-/tmp/quorin-services-$(id -u)}"/mysql/pid 2>/dev/null || true)
queries=$((conns * 20000))
before=$(ticks $db_pid)
start=$(date +%s.%N)
mariadb-slap -h "$db_host" -P "$db_port" -u quorin -pquorin --create-schema=quorin_test \
  --query="select id,name from $table ORDER BY id LIMIT 20, 20" --concurrency="$conns" \
  --number-of-queries="$queries" --iterations=1 >/dev/null
took=$(echo "$(date +%s.%N) - $start" | bc -l)
after=$(ticks $db_pid)
cpu="-"
[ -n "$db_pid" ] && cpu=$(printf '%.1f' "$(echo "($after - $before) * 1000000 / $hz / $queries" | bc -l)")
printf '%-34s %12.0f %18s\n' "mariadb-slap, $conns connections" "$(echo "$queries / $took" | bc -l)" "$cpu"
