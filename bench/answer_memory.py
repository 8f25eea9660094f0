#!/usr/bin/env python3
"""Peak memory for the site's answers, in the helper program and in the
program that reads them.

    bench/answer_memory.py BUILD_DIR [--window]

A local HTTP server on 127.0.0.1 answers the ping and the backup with the
bodies of each case. For each case:
  - the helper, verandel-site-request, is run on one request under
    /usr/bin/time: its peak resident memory (VmHWM) against a one-byte
    answer's;
  - the commands are run as the window runs them, through verandel-bridge on
    a fresh data directory: its peak against the same requests answered by
    "{}".
With --window the desktop program itself is started under Xvfb on a data
directory holding a token, so that its page pings the site at start; its
VmHWM is read from /proc after the ping, for a 16 MiB answer against "{}".
Figures are MiB (2^20 bytes).
"""
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

PING = "/api/desktop/immo/ping"
SNAPSHOT = "/api/desktop/immo/snapshot"
ZEROS = "[" + ",".join(["0"] * 8_000_000) + "]"  # 16,000,001 bytes


def positional_biens(size):
    item = '["",""]'
    count = (size - 12) // (len(item) + 1)
    return '{"biens":[' + ",".join([item] * count) + "]}"


CASES = [
    # name, path the command asks, body, commands run
    ("8 million zeros as the ping's answer", PING, ZEROS, ["ping_site"]),
    ("8 million zeros as the backup (pull)", SNAPSHOT, ZEROS, ["pull_snapshot"]),
    ("8 million zeros as the backup (preview)", SNAPSHOT, ZEROS, ["apercu_sauvegarde"]),
    ('{"paiements": 8 million zeros} (pull)', SNAPSHOT, '{"paiements":' + ZEROS + "}",
     ["pull_snapshot"]),
    ("16 MB of the smallest properties (pull)", SNAPSHOT, positional_biens(16_000_000),
     ["pull_snapshot"]),
    ("200 levels of nesting as the backup (pull)", SNAPSHOT, "[" * 200 + "]" * 200,
     ["pull_snapshot"]),
]

bodies = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        body = bodies.get(self.path, "{}").encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a reader that stops at its limit

    do_POST = do_GET

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def peak_of(argv, stdin, env):
    """Max resident set of the process (KiB, from /usr/bin/time) and its output."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, input=stdin, env=env,
                         capture_output=True, timeout=300)
    last = out.stderr.decode().strip().splitlines()[-1]
    return int(last), out.stdout


def helper_call(base, path, max_body):
    head = {"method": "GET", "base_url": base, "token": "jeton-mesure", "path": path,
            "has_body": False, "answer_ms": 30000, "body_ms": 30000, "max_body": max_body}
    return (json.dumps(head) + "\n").encode()


def mib(kib):
    return kib / 1024


def run_bridge(build, home, requests):
    env = dict(os.environ, HOME=home)
    env.pop("APPDATA", None)
    lines = "".join(json.dumps({"cmd": r}) + "\n" for r in requests).encode()
    return peak_of([os.path.join(build, "verandel-bridge")], lines, env)


def fresh_home(base, portfolio=None):
    home = tempfile.mkdtemp(prefix="verandel-mem-")
    data = os.path.join(home, ".verandel-desktop")
    os.makedirs(data, mode=0o700)
    state = dict(portfolio or {})
    state["sync"] = {"base_url": base, "token": "jeton-mesure", "last_ping": "", "last_error": "",
                     "last_sync": ""}
    with open(os.path.join(data, "state.json"), "w") as f:
        json.dump(state, f, ensure_ascii=False)
    return home


def window_peak(build, base, ping_body):
    """VmHWM of the desktop program after its start-up ping."""
    bodies[PING] = ping_body
    home = fresh_home(base)
    xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    env = dict(os.environ, HOME=home, DISPLAY=":97", GDK_BACKEND="x11", NO_AT_BRIDGE="1")
    env.pop("APPDATA", None)
    app = subprocess.Popen([os.path.join(build, "verandel-desktop")], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    state_file = os.path.join(home, ".verandel-desktop", "state.json")
    deadline = time.time() + 60
    while time.time() < deadline:  # the ping's outcome lands in state.json
        with open(state_file) as f:
            sync = json.load(f)["sync"]
        if sync["last_ping"] or sync["last_error"]:
            break
        time.sleep(0.2)
    time.sleep(1)
    with open(f"/proc/{app.pid}/status") as f:
        hwm = next(int(line.split()[1]) for line in f if line.startswith("VmHWM"))
    app.terminate()
    app.wait()
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(home, ignore_errors=True)
    return hwm, sync["last_error"]


def fixture_state(build, size):
    home = tempfile.mkdtemp(prefix="verandel-mem-")
    out = subprocess.run([os.path.join(build, "verandel-fixture"), size, home], capture_output=True,
                         check=True)
    with open(out.stdout.decode().strip()) as f:
        state = json.load(f)
    shutil.rmtree(home)
    return state


def fixture_backup(state):
    """The four lists of a portfolio, as the site sends a backup, one payment
    changed so that the pull replaces the lists."""
    lists = {k: state[k] for k in ("biens", "charges", "locataires", "paiements")}
    lists["paiements"] = lists["paiements"][:-1]
    return json.dumps(lists, separators=(",", ":"), ensure_ascii=False)


def main():
    build = os.path.abspath(sys.argv[1])
    ten = fixture_state(build, "10x")
    CASES.append(("a portfolio ten times the decade, one payment fewer (pull)", SNAPSHOT,
                  fixture_backup(ten), ["pull_snapshot"], ten))
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        os.environ.pop(name, None)
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    helper = os.path.join(build, "verandel-site-request")

    bodies.clear()
    bodies["/idle"] = "0"
    idle_helper, _ = peak_of([helper], helper_call(base, "/idle", 16 << 20), None)
    print(f"helper, one-byte answer: {mib(idle_helper):.1f} MiB")
    limits = {PING: 64 << 10, SNAPSHOT: 16 << 20}
    for name, path, body, commands, *_ in CASES:
        bodies.clear()
        bodies[path] = body
        peak, out = peak_of([helper], helper_call(base, path, limits[path]), None)
        verdict = out[:1].decode() or "?"
        print(f"helper | {name} | {len(body):,} bytes | {mib(peak):.1f} MiB | "
              f"{mib(peak - idle_helper):+.1f} MiB | {'answer' if verdict == 'V' else out[1:120].decode()}")

    for name, path, body, commands, *portfolio in CASES:
        # The same workspace, its requests answered "{}": the idle process.
        bodies.clear()
        home = fresh_home(base, *portfolio)
        idle, _ = run_bridge(build, home, ["load_workspace"] + commands)
        shutil.rmtree(home)
        bodies[path] = body
        home = fresh_home(base, *portfolio)
        peak, out = run_bridge(build, home, ["load_workspace"] + commands)
        shutil.rmtree(home)
        answer = json.loads(out.decode().splitlines()[-1])
        said = answer.get("err", "accepted")
        print(f"commands | {name} | {mib(idle):.1f} MiB | {mib(peak):.1f} MiB | "
              f"{mib(peak - idle):+.1f} MiB | {said}")

    if "--window" in sys.argv:
        idle, _ = window_peak(build, base, "{}")
        peak, error = window_peak(build, base, ZEROS)
        print(f"window | start-up ping answered by 8 million zeros | {mib(idle):.1f} MiB | "
              f"{mib(peak):.1f} MiB | +{mib(peak - idle):.1f} MiB | {error}")
    server.shutdown()


if __name__ == "__main__":
    main()
