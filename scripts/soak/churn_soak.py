#!/usr/bin/env python3
"""Churn soak of the rover gateway: memory and Redis sessions over time.

Runs quorin with the README's "Serving rovers" list (account plugin in
Redis, a relay caster fed by a station, the all-in-one front end), feeds
the station from an RTCM file and drives rovers at it: a set of long-lived
rovers plus a steady stream of short logins, each rover sending GGA. Every
sample interval it writes a line with quorin's VmRSS, the sessions in Redis
and the rovers this script holds online. At the end it samples once more
with the rovers still on, sends quorin SIGTERM and counts the sessions left
in Redis (0 is right).

    churn_soak.py --quorin build/release/src/cmd/quorin/quorin \\
                  --redis 127.0.0.1:6379 --minutes 60 --out soak.csv

Use a Redis of your own: the accounts "soak*" under the key prefix
"soak:" are written to it and the prefix's keys are removed first.
The script runs in a temp dir (quorin's logs stay there; --keep keeps it).
"""
import argparse
import asyncio
import base64
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PREFIX = "soak:"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def resp(*args):
    out = b"*%d\r\n" % len(args)
    for a in args:
        a = a if isinstance(a, bytes) else str(a).encode()
        out += b"$%d\r\n%s\r\n" % (len(a), a)
    return out


class Redis:
    """A blocking RESP client: enough for SET-up and counting."""

    def __init__(self, addr):
        host, port = addr.rsplit(":", 1)
        self.s = socket.create_connection((host, int(port)))
        self.f = self.s.makefile("rb")

    def call(self, *args):
        self.s.sendall(resp(*args))
        return self._read()

    def _read(self):
        line = self.f.readline().rstrip(b"\r\n")
        kind, rest = line[:1], line[1:]
        if kind in (b"+", b"-"):
            return rest.decode()
        if kind == b":":
            return int(rest)
        if kind == b"$":
            n = int(rest)
            if n < 0:
                return None
            data = self.f.read(n + 2)[:-2]
            return data.decode()
        if kind == b"*":
            return [self._read() for _ in range(int(rest))]
        raise RuntimeError("bad reply %r" % line)

    def keys(self, pattern):
        cursor, found = "0", []
        while True:
            cursor, batch = self.call("SCAN", cursor, "MATCH", pattern, "COUNT", 1000)
            found += batch
            if cursor == "0":
                return found

    def sessions(self):
        return sum(self.call("SCARD", k) for k in self.keys(PREFIX + "*-session"))


def gga(lat, lon):
    def dm(v, width):
        d = int(abs(v))
        return "%0*d%07.4f" % (width, d, (abs(v) - d) * 60)

    body = "GPGGA,%s,%s,%s,%s,%s,1,12,0.8,50.0,M,0.0,M,," % (
        time.strftime("%H%M%S.00", time.gmtime()), dm(lat, 2), "N" if lat >= 0 else "S",
        dm(lon, 3), "E" if lon >= 0 else "W")
    sum_ = 0
    for c in body.encode():
        sum_ ^= c
    return ("$%s*%02X\r\n" % (body, sum_)).encode()


class Load:
    def __init__(self, port, long_lived, rate):
        self.port = port
        self.long_lived = long_lived
        self.rate = rate
        self.online = 0
        self.logins = 0
        self.refused = 0
        self.rx = 0
        self.stop = asyncio.Event()  # rovers hang up
        self.no_more = asyncio.Event()  # no new logins

    async def rover(self, user, life):
        try:
            r, w = await asyncio.open_connection("127.0.0.1", self.port)
        except OSError:
            self.refused += 1
            return
        auth = base64.b64encode(("%s:pw" % user).encode()).decode()
        w.write(("GET /STATION HTTP/1.0\r\nUser-Agent: NTRIP soak\r\n"
                 "Authorization: Basic %s\r\n\r\n" % auth).encode())
        online = False
        try:
            head = await asyncio.wait_for(r.read(64), 20)
            if not head.startswith(b"ICY 200"):
                self.refused += 1
                return
            online = True
            self.online += 1
            self.logins += 1
            # A few cells of a few kilometres: rovers share upstreams.
            lat = 40.0 + random.randrange(4) * 0.05 + random.random() * 0.001
            lon = 116.0 + random.random() * 0.001
            end = time.monotonic() + life
            next_gga = 0.0
            while time.monotonic() < end and not self.stop.is_set():
                if time.monotonic() >= next_gga:
                    w.write(gga(lat, lon))
                    next_gga = time.monotonic() + 5
                try:
                    data = await asyncio.wait_for(r.read(65536), 1)
                except asyncio.TimeoutError:
                    continue
                if not data:
                    break
                self.rx += len(data)
        except (OSError, asyncio.TimeoutError):
            pass
        finally:
            if online:
                self.online -= 1
            w.close()

    async def run(self):
        tasks = set()
        for i in range(self.long_lived):
            tasks.add(asyncio.create_task(self.rover("soaklong%d" % i, 1e9)))
        n = 0
        while not self.no_more.is_set():
            t = asyncio.create_task(self.rover("soakc%d" % (n % 400), random.uniform(5, 60)))
            tasks.add(t)
            t.add_done_callback(tasks.discard)
            n += 1
            try:
                await asyncio.wait_for(self.no_more.wait(), 1.0 / self.rate)
            except asyncio.TimeoutError:
                pass
        return tasks


async def station(port, path):
    data = open(path, "rb").read()
    while True:
        try:
            r, w = await asyncio.open_connection("127.0.0.1", port)
            w.write(b"SOURCE stationpw /STATION\r\nSource-Agent: NTRIP soak\r\n\r\n")
            head = await asyncio.wait_for(r.read(64), 10)
            if not head.startswith(b"ICY 200"):
                raise OSError("station refused: %r" % head)
            # About 1 KB/s, as a single-constellation station sends.
            while True:
                for i in range(0, len(data), 1000):
                    w.write(data[i:i + 1000])
                    await w.drain()
                    await asyncio.sleep(1)
        except (OSError, asyncio.TimeoutError) as e:
            print("station:", e, file=sys.stderr)
            await asyncio.sleep(1)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def plugin_list(redis, caster_port, front_port):
    auth = '"redisConf": "addr=%s", "redisKeyPrefix": "%s"' % (redis, PREFIX)
    notify = '{"conntype": "redis", "connstr": "%s", "topic": "%snotify"}' % (redis, PREFIX)
    up = ("conntype=ntripclient&connstr=ntrip://gw:gwpw@127.0.0.1:%d/STATION&blh={{blh}}" % caster_port)
    return """[
  {"id": "auth", "type": "corsauth.redis", "conf": {%s, "notifyPub": %s}},
  {"id": "station", "type": "plgs.spcpy",
   "conf": {"subconf": "conntype=caster.ntripserver&connstr=127.0.0.1:%d&mountpoint=STATION&auth=stationpw",
            "pubconf": "conntype=caster.pub.ntripclient&connstr=127.0.0.1:%d&mountpoint=STATION&auth=gw:gwpw"}},
  {"id": "mounts", "type": "plgs.mplst", "conf": {"list": [{"id": "STATION"}]}},
  {"id": "gateway", "type": "plgs.aio.caster",
   "conf": {"addr": "127.0.0.1:%d", "auth": "auth", "cellConfig": "type=vek&km=5", "authNotify": %s,
            "bypass": [{"id": "local", "default": true, "list": [{"id": "up1", "connstr": "%s"}]}]}}
]
""" % (auth, notify, caster_port, caster_port, front_port, notify, up)


async def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--quorin", required=True)
    ap.add_argument("--redis", required=True)
    ap.add_argument("--rtcm", default=os.path.join(os.path.dirname(__file__), "../../testdata/rtcm/station-a.rtcm3"))
    ap.add_argument("--minutes", type=float, default=60)
    ap.add_argument("--rate", type=float, default=20, help="short logins a second")
    ap.add_argument("--long", type=int, default=100, help="long-lived rovers")
    ap.add_argument("--every", type=float, default=30, help="seconds between samples")
    ap.add_argument("--out", default="-")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()

    red = Redis(a.redis)
    for k in red.keys(PREFIX + "*"):
        red.call("DEL", k)
    for u in ["soaklong%d" % i for i in range(a.long)] + ["soakc%d" % i for i in range(400)]:
        red.call("HSET", PREFIX + u, "info", '{"fpass":"pw","fstate":1,"fmaxonline":0}')

    work = tempfile.mkdtemp(prefix="soak-")
    caster_port, front_port, ctl_port = free_port(), free_port(), free_port()
    with open(os.path.join(work, "plugins.json"), "w") as f:
        f.write(plugin_list(a.redis, caster_port, front_port))
    q = subprocess.Popen([os.path.abspath(a.quorin), "--ewsaddr=127.0.0.1:%d" % ctl_port,
                          "--configfile=plugins.json"], cwd=work,
                         stdout=open(os.path.join(work, "stdout.log"), "w"), stderr=subprocess.STDOUT)
    out = sys.stdout if a.out == "-" else open(a.out, "w", buffering=1)
    print("# quorin pid %d, dir %s, front end %d, caster %d, control %d" %
          (q.pid, work, front_port, caster_port, ctl_port), file=out)
    print("t_s,rss_kib,redis_sessions,online,logins,refused,rx_bytes", file=out)

    feeder = asyncio.create_task(station(caster_port, a.rtcm))
    await asyncio.sleep(2)
    load = Load(front_port, a.long, a.rate)
    runner = asyncio.create_task(load.run())
    start = time.monotonic()

    def sample():
        print("%d,%d,%d,%d,%d,%d,%d" % (time.monotonic() - start, rss_kib(q.pid), red.sessions(),
                                        load.online, load.logins, load.refused, load.rx), file=out)

    while time.monotonic() - start < a.minutes * 60:
        sample()
        await asyncio.sleep(a.every)
        if q.poll() is not None:
            print("# quorin ended early, rc %d" % q.returncode, file=out)
            return 1
    # Stop new logins; let a ping interval pass for the count to settle.
    load.no_more.set()
    tasks = await runner
    await asyncio.sleep(2)
    sample()
    print("# end: %d sessions in Redis, %d rovers online" % (red.sessions(), load.online), file=out)
    q.send_signal(signal.SIGTERM)
    rc = await asyncio.get_running_loop().run_in_executor(None, q.wait)
    print("# after SIGTERM (rc %d): %d sessions in Redis" % (rc, red.sessions()), file=out)
    feeder.cancel()
    for t in tasks:
        t.cancel()
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
