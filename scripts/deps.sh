#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only those
# missing, without questions. Quiet when everything is present.
#   deps.sh        what the build, the tests and the benchmarks need
#   deps.sh fuzz   the clang toolchain of the fuzz targets as well
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libboost1.81-dev libfmt-dev libcurl4-openssl-dev libssl-dev
  libhiredis-dev libmariadb-dev librdkafka-dev
  libpaho-mqtt-dev libpaho-mqttpp-dev libs2-dev libre2-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev rapidjson-dev nlohmann-json3-dev
  redis-server mariadb-server mosquitto mosquitto-clients stress-ng
)
# clang 14 lacks std::source_location with this libstdc++.
[ "${1:-}" = fuzz ] && packages+=(clang-16 libclang-rt-16-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Servers are started by the tests themselves, never as system services.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee /usr/sbin/policy-rc.d >/dev/null
  "${sudo_cmd[@]}" chmod +x /usr/sbin/policy-rc.d
  trap '"${sudo_cmd[@]}" rm -f /usr/sbin/policy-rc.d' EXIT
fi
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
