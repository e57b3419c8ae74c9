#!/usr/bin/env bash
# Test servers on loopback: redis-server, mariadbd and mosquitto, each on a
# free port with its data in a temp dir.
#   start  starts them and waits until each answers
#   env    prints the export lines of their addresses (QUORIN_TEST_*)
#   stop   ends what start started (by pid) and removes the data
# The state lives in $QUORIN_SERVICES_DIR (default /tmp/quorin-services-$UID).
set -euo pipefail
dir=${QUORIN_SERVICES_DIR:-/tmp/quorin-services-$(id -u)}

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  echo "no free port" >&2
  return 1
}

wait_for() { # name, command...
  local name=$1
  shift
  for _ in $(seq 1 150); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  echo "test-services: $name did not come up" >&2
  return 1
}

tcp_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start_redis() {
  command -v redis-server >/dev/null || { echo "test-services: redis-server missing" >&2; return 0; }
  local port d=$dir/redis
  port=$(free_port)
  mkdir -p "$d"
  redis-server --port "$port" --bind 127.0.0.1 --save '' --appendonly no --dir "$d" \
    --daemonize yes --pidfile "$d/redis.pid" --logfile "$d/redis.log" >/dev/null
  wait_for redis redis-cli -p "$port" ping
  echo "export QUORIN_TEST_REDIS=127.0.0.1:$port" >>"$dir/env"
}

start_mysql() {
  command -v mariadbd >/dev/null || [ -x /usr/sbin/mariadbd ] || { echo "test-services: mariadbd missing" >&2; return 0; }
  local port d=$dir/mysql user
  port=$(free_port)
  user=$(id -un)
  mkdir -p "$d/data"
  mariadb-install-db --user="$user" --datadir="$d/data" --auth-root-authentication-method=normal \
    >"$d/install.log" 2>&1
  PATH=$PATH:/usr/sbin nohup mariadbd --no-defaults --user="$user" --datadir="$d/data" --socket="$d/sock" \
    --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$d/pid" \
    --log-error="$d/error.log" >/dev/null 2>&1 &
  echo $! >"$d/launcher.pid"
  wait_for mariadb mariadb --no-defaults -uroot --socket="$d/sock" -e 'select 1'
  mariadb --no-defaults -uroot --socket="$d/sock" -e \
    "CREATE DATABASE IF NOT EXISTS quorin_test; CREATE USER IF NOT EXISTS 'quorin'@'127.0.0.1' IDENTIFIED BY 'quorin'; GRANT ALL ON *.* TO 'quorin'@'127.0.0.1'; FLUSH PRIVILEGES;"
  echo "export QUORIN_TEST_MYSQL=127.0.0.1:$port" >>"$dir/env"
  echo "export QUORIN_TEST_MYSQL_SOCKET=$d/sock" >>"$dir/env"
}

start_mqtt() {
  local bin
  bin=$(command -v mosquitto || echo /usr/sbin/mosquitto)
  [ -x "$bin" ] || { echo "test-services: mosquitto missing" >&2; return 0; }
  local port d=$dir/mqtt
  port=$(free_port)
  mkdir -p "$d"
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$d/m.conf"
  # In the background ourselves: run as root, mosquitto drops to its own user
  # and could not write a pid file here.
  nohup "$bin" -c "$d/m.conf" >"$d/mosquitto.log" 2>&1 &
  echo $! >"$d/mosquitto.pid"
  wait_for mosquitto tcp_open "$port"
  echo "export QUORIN_TEST_MQTT=127.0.0.1:$port" >>"$dir/env"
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
