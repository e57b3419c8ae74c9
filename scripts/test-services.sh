#!/usr/bin/env bash
# Test servers on loopback: redis-server, mariadbd and mosquitto, each on a
# free port with its data in a temp dir.
#   start  starts them and waits until each answers
#   env    prints the export lines of their addresses (QUORIN_TEST_*)
#   stop   ends what start started (by pid) and removes the data
# The state lives in $QUORIN_SERVICES_DIR (default /tmp/quorin-services-$UID).
set -euo pipefail
dir=${QUORIN_SERVICES_DIR:-/tmp/quorin-services-$(id -u)}

# In the kernel's range for local ends of connections, where port 0 binds
# too: the ports below it are the ones the scenario tests keep for quorin.
free_port() {
  local p low high
  read -r low high </proc/sys/net/ipv4/ip_local_port_range
  for _ in $(seq 1 200); do
    p=$((low + RANDOM % (high - low + 1)))
    if ! in_use "$p"; then
      echo "$p"
      return 0
    fi
  done
  echo "no free port" >&2
  return 1
}

# A listener holds the port, or the local end of a connection does: the
# tests of a run beside this one hold thousands of those in this range.
in_use() { # port
  if command -v ss >/dev/null && [ -n "$(ss -Htan "sport = :$1" 2>/dev/null)" ]; then return 0; fi
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Waits up to 30 s for the command to succeed; gives up at once when the
# server's pid file names a process that has ended.
wait_for() { # pid file, command...
  local pidfile=$1 end=$((SECONDS + 30))
  shift
  while [ "$SECONDS" -lt "$end" ]; do
    # A probe may hang on a port that someone else's process holds.
    if timeout 5 "$@" >/dev/null 2>&1; then return 0; fi
    if [ -s "$pidfile" ] && ! alive "$pidfile"; then return 1; fi
    sleep 0.2
  done
  return 1
}

# Tells why a server did not come up: its own last log lines.
report_failure() { # name, log files...
  local name=$1 f
  shift
  echo "test-services: $name did not come up" >&2
  for f in "$@"; do
    [ -s "$f" ] || continue
    echo "--- $f" >&2
    tail -n 30 "$f" >&2
  done
}

# Starts a server through its start function on a fresh free port, up to
# six times: a port taken between the check and the bind (a server takes
# a second or so to bind) is retried.
start_with_retry() { # name, start function, log files...
  local name=$1 fn=$2 port
  shift 2
  for attempt in 1 2 3 4 5 6; do
    port=$(free_port)
    if "$fn" "$port"; then return 0; fi
    [ "$attempt" -lt 6 ] && echo "test-services: $name failed on port $port, retrying" >&2
  done
  report_failure "$name" "$@"
  return 1
}

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# A server not installed: its tests skip, but under CI (which make test
# sets) the start fails, since skipped tests would pass the run.
missing() { # name
  echo "test-services: $1 missing" >&2
  if [ -n "${CI:-}" ] && [ "${CI}" != "false" ] && [ "${CI}" != "0" ]; then return 1; fi
  return 0
}


try_redis() { # port
  local port=$1 d=$dir/redis
  stop_pidfile "$d/redis.pid"
  mkdir -p "$d"
  # Not daemonized: a server that cannot bind ends at once and is seen to.
  nohup redis-server --port "$port" --bind 127.0.0.1 --save '' --appendonly no --dir "$d" \
    --pidfile "$d/redis.pid" --logfile "$d/redis.log" >>"$d/launch.log" 2>&1 &
  echo $! >"$d/redis.pid"
  wait_for "$d/redis.pid" redis-cli -p "$port" ping || return 1
  alive "$d/redis.pid" || return 1
  echo "export QUORIN_TEST_REDIS=127.0.0.1:$port" >>"$dir/env"
}

start_redis() {
  command -v redis-server >/dev/null || { missing redis-server; return; }
  start_with_retry redis try_redis "$dir/redis/launch.log" "$dir/redis/redis.log"
}

try_mysql() { # port
  local port=$1 d=$dir/mysql user
  user=$(id -un)
  stop_pidfile "$d/pid"
  stop_pidfile "$d/launcher.pid"
  # Its own temp dir: the servers of two runs side by side, installing or
  # serving, otherwise clash on the names of their temp tables in /tmp.
  mkdir -p "$d/tmp"
  if [ ! -d "$d/data/mysql" ]; then
    mkdir -p "$d/data"
    if ! mariadb-install-db --user="$user" --datadir="$d/data" --tmpdir="$d/tmp" \
      --auth-root-authentication-method=normal >"$d/install.log" 2>&1; then
      echo "test-services: mariadb-install-db failed" >&2
      # A half-made data dir would be started by the next try, without users.
      rm -rf "$d/data"
      # What follows that line is the installer's advice, not the cause.
      sed -i '/^Installation of system tables failed/,$d' "$d/install.log"
      return 1
    fi
  fi
  PATH=$PATH:/usr/sbin nohup mariadbd --no-defaults --user="$user" --datadir="$d/data" --socket="$d/sock" \
    --tmpdir="$d/tmp" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$d/pid" \
    --log-error="$d/error.log" >/dev/null 2>&1 &
  echo $! >"$d/launcher.pid"
  wait_for "$d/launcher.pid" mariadb --no-defaults -uroot --socket="$d/sock" -e 'select 1' || return 1
  alive "$d/launcher.pid" || return 1
  mariadb --no-defaults -uroot --socket="$d/sock" -e \
    "CREATE DATABASE IF NOT EXISTS quorin_test; CREATE USER IF NOT EXISTS 'quorin'@'127.0.0.1' IDENTIFIED BY 'quorin'; GRANT ALL ON *.* TO 'quorin'@'127.0.0.1'; FLUSH PRIVILEGES;"
  echo "export QUORIN_TEST_MYSQL=127.0.0.1:$port" >>"$dir/env"
  echo "export QUORIN_TEST_MYSQL_SOCKET=$d/sock" >>"$dir/env"
}

start_mysql() {
  command -v mariadbd >/dev/null || [ -x /usr/sbin/mariadbd ] || { missing mariadbd; return; }
  start_with_retry mariadb try_mysql "$dir/mysql/install.log" "$dir/mysql/error.log"
}

try_mqtt() { # port
  local port=$1 d=$dir/mqtt bin
  bin=$(command -v mosquitto || echo /usr/sbin/mosquitto)
  stop_pidfile "$d/mosquitto.pid"
  mkdir -p "$d"
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$d/m.conf"
  # In the background ourselves: run as root, mosquitto drops to its own user
  # and could not write a pid file here.
  nohup "$bin" -c "$d/m.conf" >"$d/mosquitto.log" 2>&1 &
  echo $! >"$d/mosquitto.pid"
  wait_for "$d/mosquitto.pid" bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" "$port" || return 1
  # The port answering could be someone else's: ours must still run.
  alive "$d/mosquitto.pid" || return 1
  echo "export QUORIN_TEST_MQTT=127.0.0.1:$port" >>"$dir/env"
}

start_mqtt() {
  [ -x "$(command -v mosquitto || echo /usr/sbin/mosquitto)" ] || { missing mosquitto; return; }
  start_with_retry mosquitto try_mqtt "$dir/mqtt/mosquitto.log"
}

stop_pidfile() {
  local f=$1 pid
  [ -f "$f" ] || return 0
  pid=$(cat "$f")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
}

case "${1:-}" in
  start)
    mkdir -p "$dir"
    : >"$dir/env"
    start_redis
    start_mysql
    start_mqtt
    cat "$dir/env"
    ;;
  env)
    [ -f "$dir/env" ] && cat "$dir/env"
    ;;
  stop)
    stop_pidfile "$dir/redis/redis.pid"
    stop_pidfile "$dir/mysql/pid"
    stop_pidfile "$dir/mysql/launcher.pid"
    stop_pidfile "$dir/mqtt/mosquitto.pid"
    rm -rf "${dir:?}/redis" "${dir:?}/mysql" "${dir:?}/mqtt" "${dir:?}/env"
    ;;
  *)
    echo "usage: $0 start|stop|env" >&2
    exit 2
    ;;
esac
