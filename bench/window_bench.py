#!/usr/bin/env python3
"""Window benchmarks through WebKitWebDriver, under the current X display.

usage: window_bench.py APP_BINARY BARE_BINARY PAGE_DIR FIXTURE_HOME OUT_JSON [RUNS]

- cold start to the first rendered view: from the new-session request (the
  driver starts the program) until the page shows its data, for the
  application on the fixture and for the bare window on a static page of the
  same size, alternated, median of RUNS;
- peak memory (VmHWM) of the UI process after start and one command;
- click -> redraw for "Marquer payé", measured inside the page from the click
  to the new row in the payment list (before the request leaves), to the
  first frame after that (the new row shows while it is saved), and to the
  first frame after the saved payment is confirmed (the answer drawn), on a
  settled page: one second after the
  first view, once the start-up work (the automatic ping of the site when a
  token is stored) is over;
- the round trip of load_workspace from the page;
- the payment list's first draw: from the click on "Loyers" (the first time
  the view is shown on a settled page) to the first frame after it;
- a local save's reply time (save_paiement from the page to its answer),
  alone and while a site command (a ping) waits on a site that accepts the
  connection and never answers, in the same run.
"""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from pathlib import Path

APP_READY = ("const s = document.getElementById('status');"
             "return !!s && s.textContent.startsWith('Prêt');")
BARE_READY = ("const s = document.getElementById('status');"
              "return document.readyState === 'complete' && !!s && s.textContent === 'Prêt';")
NEXT_FRAME = ("const done = arguments[arguments.length - 1];"
              "requestAnimationFrame(() => setTimeout(() => done(true), 0));")
# Each run saves a payment for a month of next year that has none yet (the
# first argument numbers the run): a month that has one asks before a
# second, and a question is not what is measured.
CLICK_PAY = """
const done = arguments[arguments.length - 1];
const run = arguments[0];
document.getElementById('pay-mois').value = String(run % 12 + 1);
document.getElementById('pay-annee').value = String(new Date().getFullYear() + 1);
document.getElementById('pay-montant').value = '500';
const list = document.getElementById('pay-list');
const status = document.getElementById('status');
const button = document.querySelector('#view-loyer button[type=submit]');
const timer = setTimeout(() => done([-1, -1, -1]), 10000);
const times = [null, null, null];
const nextFrame = (slot) => requestAnimationFrame(() => setTimeout(() => {
  times[slot] = performance.now() - t0;
  if (times[0] !== null && times[1] !== null) {
    clearTimeout(timer);
    done(times);
  }
}, 0));
// The list redrawn (the new row shown while it is saved), then the saved
// payment confirmed (the status line says so once the answer is drawn).
const onList = new MutationObserver(() => {
  onList.disconnect();
  times[2] = performance.now() - t0;  // the row in the page, before any frame
  nextFrame(0);
});
const onStatus = new MutationObserver(() => {
  if (status.textContent !== 'Paiement enregistré en local.') return;
  onStatus.disconnect();
  nextFrame(1);
});
status.textContent = '';
onList.observe(list, {childList: true, subtree: true});
onStatus.observe(status, {childList: true, characterData: true, subtree: true});
const t0 = performance.now();
button.click();
"""
ROUND_TRIP = """
const done = arguments[arguments.length - 1];
const t0 = performance.now();
window.verandel.invoke('load_workspace', {}).then(
  () => done(performance.now() - t0), () => done(null));
"""
FIRST_LIST_DRAW = """
const done = arguments[arguments.length - 1];
const t0 = performance.now();
document.querySelector('nav button[data-view=loyer]').click();
requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
"""
# A save alone, then a save while a ping waits on the silent site at
# arguments[0]; the site settings are emptied again after.
SAVE_DURING_SITE = """
const done = arguments[arguments.length - 1];
const [url, run] = arguments;
const v = window.verandel;
const timed = (payload) => {
  const t0 = performance.now();
  return v.invoke('save_paiement', {payload}).then(() => performance.now() - t0);
};
v.invoke('load_workspace', {}).then(async (view) => {
  const loc = view.locataires.find((l) => l.actif !== false);
  const payload = (mois) => ({id: '', bien_id: loc.bien_id, locataire_id: loc.id, mois,
                              annee: new Date().getFullYear() + 2, montant: 1, statut: 'paye'});
  const alone = await timed(payload(run % 12 + 1));
  await v.invoke('save_sync', {baseUrl: url, token: 'bench-token'});
  v.invoke('ping_site', {}).catch(() => null);
  await new Promise((r) => setTimeout(r, 200));
  const during = await timed(payload((run + 6) % 12 + 1));
  await v.invoke('save_sync', {baseUrl: '', token: ''});
  done([alone, during]);
}).catch(() => done(null));
"""
# The start-up ping holds the command thread while it waits for the site; a
# save made during it waits too. The clicks are measured once it is over.
SETTLE_S = 1.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, env):
        self.port = free_port()
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                self.call("GET", "/status")
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("WebKitWebDriver did not start")

    def call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                     method=method, headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return json.loads(r.read() or b"{}").get("value")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def children_of(pid):
    out = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid:
                    out.append(int(entry.name))
            except (OSError, IndexError, ValueError):
                pass
    return out


def peak_rss_mb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024.0
    return float("nan")


class SilentSite:
    """Accepts connections on 127.0.0.1 and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.url = f"http://127.0.0.1:{self.sock.getsockname()[1]}"
        self.held = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)


def one_run(driver, binary, args, ready, click=False, run=0, site=None):
    caps = {"capabilities": {"alwaysMatch": {
        "webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
    t0 = time.monotonic()
    session = driver.call("POST", "/session", caps)["sessionId"]
    base = f"/session/{session}"
    try:
        while not driver.call("POST", f"{base}/execute/sync", {"script": ready, "args": []}):
            time.sleep(0.005)
        driver.call("POST", f"{base}/execute/async", {"script": NEXT_FRAME, "args": []})
        start_ms = (time.monotonic() - t0) * 1000.0
        click_ms = trip = list_ms = None
        if click:
            time.sleep(SETTLE_S)
            driver.call("POST", f"{base}/execute/async", {"script": NEXT_FRAME, "args": []})
            list_ms = driver.call("POST", f"{base}/execute/async",
                                  {"script": FIRST_LIST_DRAW, "args": []})
            time.sleep(0.3)
            driver.call("POST", f"{base}/execute/async", {"script": NEXT_FRAME, "args": []})
            click_ms = driver.call("POST", f"{base}/execute/async",
                                   {"script": CLICK_PAY, "args": [run]})
            time.sleep(0.1)
            trip = [driver.call("POST", f"{base}/execute/async", {"script": ROUND_TRIP, "args": []})]
            if site is not None:
                trip.append(driver.call("POST", f"{base}/execute/async",
                                        {"script": SAVE_DURING_SITE, "args": [site.url, run]}))
        ui = [p for p in children_of(driver.proc.pid)
              if os.path.realpath(f"/proc/{p}/exe") == os.path.realpath(binary)]
        rss = peak_rss_mb(ui[0]) if ui else float("nan")
        return start_ms, rss, click_ms, trip, list_ms
    finally:
        driver.call("DELETE", base)
        time.sleep(0.3)  # let the program exit before the next start


def static_page(page_dir, out):
    """The application's page as one static file of the same size: the style
    sheet inlined, the script modules kept as inert text, a fixed status line."""
    html = (page_dir / "index.html").read_text()
    css = (page_dir / "styles.css").read_text()
    modules = sorted(p for p in page_dir.rglob("*.js") if p.name != "bridge.js")
    js = "\n".join(p.read_text() for p in modules)
    html = html.replace('<link rel="stylesheet" href="./styles.css">', f"<style>{css}</style>")
    html = re.sub(r'\s*<link rel="modulepreload" href="[^"]*">', "", html)
    html = html.replace("@VERANDEL_PAGE_PRELOADS@", "")
    html = html.replace('<script type="module" src="./main.js"></script>',
                        f'<script type="text/plain">{js}</script>')
    html = re.sub(r'(<p id="status"[^>]*>)Chargement…</p>', r'\1Prêt</p>', html)
    if 'Prêt</p>' not in html:
        raise RuntimeError("the page's status line was not found in index.html")
    out.write_text(html)
    return out


def summary(runs):
    return {"median": statistics.median(runs), "runs": runs}


def main():
    app, bare, page_dir, home, out_json = sys.argv[1:6]
    runs = int(sys.argv[6]) if len(sys.argv) > 6 else 7
    tmp = Path(tempfile.mkdtemp(prefix="verandel-window-bench-"))
    page = static_page(Path(page_dir), tmp / "bare.html")
    env = dict(os.environ, HOME=home)
    env.pop("APPDATA", None)
    driver = Driver(env)
    site = SilentSite()
    app_start, bare_start, app_rss, bare_rss, clicks, trips, lists = [], [], [], [], [], [], []
    saved, save_alone, save_during, in_page = [], [], [], []
    try:
        for i in range(runs):
            s, m, c, trip, first_list = one_run(driver, app, [], APP_READY, click=True, run=i,
                                                site=site)
            if trip:
                trips.append(trip[0])
                if len(trip) > 1 and trip[1]:
                    save_alone.append(trip[1][0])
                    save_during.append(trip[1][1])
            if first_list is not None:
                lists.append(first_list)
            app_start.append(s)
            app_rss.append(m)
            if c is not None and c[0] >= 0:
                clicks.append(c[0])
                saved.append(c[1])
                in_page.append(c[2])
            s, m, _, _, _ = one_run(driver, bare, [str(page)], BARE_READY)
            bare_start.append(s)
            bare_rss.append(m)
    finally:
        driver.stop()
    result = {
        "start_ms": {"app": summary(app_start), "bare": summary(bare_start)},
        "peak_rss_mb": {"app": statistics.median(app_rss), "bare": statistics.median(bare_rss)},
        "click_ms": summary(clicks) if clicks else None,
        "click_saved_ms": summary(saved) if saved else None,
        "click_in_page_ms": summary(in_page) if in_page else None,
        "round_trip_ms": summary(trips) if trips else None,
        "first_list_draw_ms": summary(lists) if lists else None,
        "save_alone_ms": summary(save_alone) if save_alone else None,
        "save_during_site_ms": summary(save_during) if save_during else None,
        "notes": [f"Static page: {page.stat().st_size:,} bytes (the application's page files "
                  "in one document)."],
    }
    Path(out_json).write_text(json.dumps(result, indent=2))
    print(json.dumps(result, indent=2))


if __name__ == "__main__":
    main()
