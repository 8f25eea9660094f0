#!/usr/bin/env python3
"""Writes bench/RESULTS.md and bench/backend.svg from the benchmark outputs.

usage: report.py BACKEND_JSON WINDOW_JSON|- MACHINE_TXT OUT_DIR [STATEMENTS_JSON]
"""
import json
import math
import sys
from pathlib import Path

COMMANDS = [  # (benchmark run name prefix, label, has a 2 ms target)
    ("BM_load_workspace", "load_workspace (view built and serialised)", True),
    ("BM_save_paiement/scale:{s}/flush:0", "save_paiement, no flush", True),
    ("BM_save_paiement/scale:{s}/flush:1", "save_paiement, with flush", False),
    ("BM_delete_bien/scale:{s}/flush:0", "delete_bien, no flush", True),
    ("BM_delete_bien/scale:{s}/flush:1", "delete_bien, with flush", False),
    ("BM_export_quittance", "export_quittance", True),
    ("BM_update_paiement", "update_paiement, no flush", True),
    ("BM_delete_paiement", "delete_paiement, no flush", True),
    ("BM_update_charge", "update_charge, no flush", True),
    ("BM_delete_charge", "delete_charge, no flush", True),
    ("BM_end_locataire", "end_locataire, no flush", True),
    ("BM_load_state_file", "state-file load at start", False),
]
PIECES = [
    ("BM_portfolio_figures", "portfolio figures (cash-flow, vacant, unpaid)"),
    ("BM_arrears", "arrears (months owed, per tenant)"),
    ("BM_workspace_view", "workspace view text with its layout (figures, arrears, text)"),
    ("BM_write_state", "write_state"),
    ("BM_read_state", "read_state"),
]
SCALES = [1, 2, 5, 10]
TARGET_MS = 2.0
GROWTH_LIMIT = 12.0


def run_name(prefix, scale):
    return prefix.format(s=scale) if "{s}" in prefix else f"{prefix}/{scale}"


REPLY_BYTES = {}


def load_backend(path):
    data = json.loads(Path(path).read_text())
    medians, records = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            scale_ms = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b.get("time_unit", "ns")]
            medians[b["run_name"]] = (b["real_time"] * scale_ms, b["cpu_time"] * scale_ms)
            if "records" in b:
                records[b["run_name"]] = b["records"]
            if "reply_bytes" in b:
                REPLY_BYTES[b["run_name"]] = (b["whole_reply_bytes"], b["reply_bytes"])
    return data.get("context", {}), medians, records


def fmt(ms):
    return f"{ms:.3f}" if ms < 10 else f"{ms:.1f}"


def backend_tables(medians, records):
    lines = []
    counts = {s: records.get(run_name("BM_load_workspace", s)) for s in SCALES}
    head = " | ".join(f"×{s} ({int(counts[s] or 0):,} records)" for s in SCALES)
    lines.append(f"| command | {head} | ×10 / ×1 | ≤ 2 ms at decade | ≤ 12× at 10× |")
    lines.append("|---" * (len(SCALES) + 4) + "|")
    verdicts = []
    for prefix, label, has_target in COMMANDS + [(p, l, False) for p, l in PIECES]:
        cells, cpu = [], {}
        for s in SCALES:
            m = medians.get(run_name(prefix, s))
            if m is None:
                cells.append("–")
                continue
            cpu[s] = m[1]
            cells.append(f"{fmt(m[0])} / {fmt(m[1])}")
        ratio = cpu[10] / cpu[1] if 1 in cpu and 10 in cpu and cpu[1] > 0 else None
        in_target = ""
        growth = ""
        if has_target and 1 in cpu:
            ok = cpu[1] <= TARGET_MS
            in_target = "met" if ok else f"**missed** ({cpu[1] / TARGET_MS:.1f}× over)"
            verdicts.append((label, "2 ms", ok))
        if has_target and ratio is not None:
            ok = ratio <= GROWTH_LIMIT
            growth = "met" if ok else "**missed**"
            verdicts.append((label, "12×", ok))
        ratio_cell = f"{ratio:.1f}×" if ratio else "–"
        lines.append(f"| {label} | " + " | ".join(cells) +
                     f" | {ratio_cell} | {in_target} | {growth} |")
    return lines, verdicts


def svg_plot(medians, records, path):
    width, height, left, right, top, bottom = 860, 450, 70, 300, 30, 50
    series = []
    for prefix, label, _ in COMMANDS:
        pts = []
        for s in SCALES:
            m = medians.get(run_name(prefix, s))
            n = records.get(run_name(prefix, s))
            if m and n:
                pts.append((n, m[1]))
        if pts:
            series.append((label, pts))
    if not series:
        return
    xs = [p[0] for _, pts in series for p in pts]
    ys = [p[1] for _, pts in series for p in pts] + [TARGET_MS]
    x0, x1 = math.log10(min(xs)) - 0.05, math.log10(max(xs)) + 0.05
    y0, y1 = math.floor(math.log10(min(ys))), math.ceil(math.log10(max(ys)))
    pw, ph = width - left - right, height - top - bottom

    def px(x):
        return left + (math.log10(x) - x0) / (x1 - x0) * pw

    def py(y):
        return top + ph - (math.log10(y) - y0) / (y1 - y0) * ph

    colors = ["#1f77b4", "#d62728", "#ff7f0e", "#2ca02c", "#98df8a", "#9467bd", "#8c564b",
              "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#aec7e8"]
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<rect x="{left}" y="{top}" width="{pw}" height="{ph}" fill="none" stroke="#999"/>',
           f'<text x="{left}" y="18">median CPU time per command (log scale)</text>']
    for e in range(y0, y1 + 1):
        y = py(10 ** e)
        out.append(f'<line x1="{left}" x2="{left + pw}" y1="{y:.1f}" y2="{y:.1f}" stroke="#eee"/>')
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">{10 ** e:g} ms</text>')
    for n in sorted(set(xs)):
        x = px(n)
        out.append(f'<line x1="{x:.1f}" x2="{x:.1f}" y1="{top}" y2="{top + ph}" stroke="#eee"/>')
        out.append(f'<text x="{x:.1f}" y="{top + ph + 16}" text-anchor="middle">{int(n):,}</text>')
    out.append(f'<text x="{left + pw / 2}" y="{height - 8}" text-anchor="middle">'
               'records in the workspace (log scale)</text>')
    ty = py(TARGET_MS)
    out.append(f'<line x1="{left}" x2="{left + pw}" y1="{ty:.1f}" y2="{ty:.1f}" '
               'stroke="#000" stroke-dasharray="6 4"/>')
    out.append(f'<text x="{left + 4}" y="{ty - 4:.1f}">2 ms target</text>')
    for i, (label, pts) in enumerate(series):
        c = colors[i % len(colors)]
        d = " ".join(f"{px(n):.1f},{py(t):.1f}" for n, t in pts)
        out.append(f'<polyline points="{d}" fill="none" stroke="{c}" stroke-width="2"/>')
        for n, t in pts:
            out.append(f'<circle cx="{px(n):.1f}" cy="{py(t):.1f}" r="3" fill="{c}"/>')
        ly = top + 14 + i * 18
        out.append(f'<line x1="{width - right + 12}" x2="{width - right + 32}" y1="{ly - 4}" '
                   f'y2="{ly - 4}" stroke="{c}" stroke-width="2"/>')
        out.append(f'<text x="{width - right + 38}" y="{ly}">{label}</text>')
    out.append("</svg>")
    Path(path).write_text("\n".join(out) + "\n")


def reply_sizes():
    sizes = REPLY_BYTES.get("BM_load_workspace/1")
    if not sizes:
        return []
    return [f"The reply to `load_workspace` at decade: {sizes[1]:,.0f} bytes to a page that holds "
            f"the previous view (the changes only), {sizes[0]:,.0f} bytes as a whole view (at start "
            "or after a reload).", ""]


def window_section(window):
    if window is None:
        return ["Not measured in this run: " + "the desktop window was not built or no display "
                "server was found."]
    if "error" in window:
        return [f"Not measured: {window['error']}"]
    lines = ["| measure | Verandel Desktop | bare WebKitGTK window | ratio / difference | target |",
             "|---|---|---|---|---|"]
    app, bare = window["start_ms"]["app"], window["start_ms"]["bare"]
    lines.append(f"| cold start to first rendered view, median of {len(app['runs'])} (ms) | "
                 f"{app['median']:.0f} | {bare['median']:.0f} | "
                 f"{app['median'] / bare['median']:.2f}× | ≤ 1.05× "
                 f"({'met' if app['median'] / bare['median'] <= 1.05 else '**missed**'}) |")
    mem_app, mem_bare = window["peak_rss_mb"]["app"], window["peak_rss_mb"]["bare"]
    diff = mem_app - mem_bare
    lines.append(f"| peak memory of the UI process (VmHWM, MB) | {mem_app:.1f} | {mem_bare:.1f} | "
                 f"+{diff:.1f} MB | ≤ +15 MB ({'met' if diff <= 15 else '**missed**'}) |")
    click = window.get("click_ms")
    if click:
        lines.append(f"| click → redraw of the payment list for \"Marquer payé\" on a settled page, median of {len(click['runs'])} (ms) | "
                     f"{click['median']:.1f} | – | – | ≤ 16 ms, one frame "
                     f"({'met' if click['median'] <= 16 else '**missed**'}) |")
    in_page = window.get("click_in_page_ms")
    if in_page:
        lines.append(f"| click → the new row in the payment list, before the request leaves (no frame "
                     f"yet), median of {len(in_page['runs'])} (ms) | {in_page['median']:.1f} | – | – | – |")
    saved = window.get("click_saved_ms")
    if saved:
        lines.append(f"| click → the saved payment confirmed on screen (the answer drawn, after the "
                     f"durable save), median of {len(saved['runs'])} (ms) | {saved['median']:.1f} | – | – | – |")
    first_list = window.get("first_list_draw_ms")
    if first_list:
        lines.append(f"| first draw of the payment list (6,000 payments): click on \"Loyers\" → next frame, "
                     f"median of {len(first_list['runs'])} (ms) | {first_list['median']:.1f} | – | – | ≤ 16 ms "
                     f"({'met' if first_list['median'] <= 16 else '**missed**'}) |")
    trip = window.get("round_trip_ms")
    if trip:
        lines.append(f"| bridge round trip of `load_workspace` from the page, median (ms) | "
                     f"{trip['median']:.1f} | – | – | – |")
    alone, during = window.get("save_alone_ms"), window.get("save_during_site_ms")
    if alone and during:
        ratio = during["median"] / alone["median"] if alone["median"] > 0 else float("nan")
        lines.append(f"| a local save's reply (`save_paiement` from the page), alone, median of "
                     f"{len(alone['runs'])} (ms) | {alone['median']:.1f} | – | – | – |")
        lines.append(f"| the same while a site command waits on a silent site, median of "
                     f"{len(during['runs'])} (ms) | {during['median']:.1f} | – | {ratio:.2f}× the save alone | "
                     f"as without it ({'met' if during['median'] <= alone['median'] * 1.5 + 2 else '**missed**'}) |")
    lines.append("")
    lines.append("Runs (ms): app start " + ", ".join(f"{x:.0f}" for x in app["runs"]) +
                 "; bare start " + ", ".join(f"{x:.0f}" for x in bare["runs"]) +
                 ("; click " + ", ".join(f"{x:.1f}" for x in click["runs"]) if click else "") +
                 ("; confirmed " + ", ".join(f"{x:.1f}" for x in saved["runs"]) if saved else "") +
                 ("; first list draw " + ", ".join(f"{x:.1f}" for x in first_list["runs"])
                  if first_list else "") +
                 ("; save alone " + ", ".join(f"{x:.1f}" for x in alone["runs"]) +
                  "; save while the site waits " + ", ".join(f"{x:.1f}" for x in during["runs"])
                  if alone and during else "") + ".")
    if window.get("notes"):
        lines.append("")
        lines.extend(window["notes"])
    lines += ["", "Both windows draw their page in software, as the application does (the bare "
              "window sets the same hardware-acceleration policy), so the figures compare what the "
              "application adds to the engine.",
              "", "What the UI process holds beyond the bare window (read from `/proc/PID/smaps` "
              "on 2026-12-15, decade fixture, after start and one click): about +8 MB resident at "
              "that moment, nearly all heap (+6.6 MB: the workspace's 6,810 records, the last "
              "view sent, 1.4 MB, with its layout, and the text of the last save, 1.9 MB, kept "
              "for the next one). The mapped library pages are within 1 MB of "
              "the bare window's: requests to the site run in the helper program "
              "`verandel-site-request` (libcurl, OpenSSL and the GnuTLS chain of their dependencies "
              "stay out of the UI process, about 6.5 MB when loaded), and the page's requests come "
              "by `fetch` on the page's own scheme, so the UI process holds no script values of "
              "its own. The peak adds what is held for a moment at start: the state file's text "
              "and its parse while loading, then the first whole view and its reply."]
    return lines


STATEMENTS = [  # (benchmark name, label, target in ms or None)
    ("BM_ReadStatementCsv10k", "reading a 10,000-line bank CSV statement", 50),
    ("BM_ReadStatementOfx10k", "reading a 10,000-line OFX statement (through libofx)", 50),
    ("BM_ReadStatementCamt10k", "reading a 10,000-line CAMT.053 statement", 50),
    ("BM_ReadStatementCfonb10k", "reading a 10,000-line CFONB 120 statement", 50),
    ("BM_ReadStatementQif10k", "reading a 10,000-line QIF statement", 50),
    ("BM_MatchStatement10k", "matching 10,000 lines with 12 tenants' months owed", None),
]


def statements_section(path):
    if path is None or not Path(path).exists():
        return ["Not measured in this run."]
    runs = json.loads(Path(path).read_text())["benchmarks"]
    found = {}
    for b in runs:
        if b.get("aggregate_name") == "median" or ("aggregate_name" not in b and b["name"] not in found):
            found[b.get("run_name", b["name"]).split("/iterations:")[0]] = b
    lines = ["| measure | median CPU (ms) | median wall (ms) | target |", "|---|---|---|---|"]
    for name, label, target in STATEMENTS:
        b = found.get(name)
        if b is None:
            continue
        cpu, wall = b["cpu_time"], b["real_time"]
        verdict = "–" if target is None else f"≤ {target} ms ({'met' if cpu <= target else '**missed**'})"
        lines.append(f"| {label} | {cpu:,.1f} | {wall:,.1f} | {verdict} |")
    lines += ["", "OFX is read through libofx, whose SGML parser (OpenSP, with the OFX DTDs) is the "
              "cost: a two-line OFX file already takes about 300 ms. Meeting the target means reading "
              "OFX without libofx."]
    return lines


def main():
    backend_path, window_path, machine_path, out_dir = sys.argv[1:5]
    statements_path = sys.argv[5] if len(sys.argv) > 5 else None
    context, medians, records = load_backend(backend_path)
    window = None
    if window_path != "-" and Path(window_path).exists():
        window = json.loads(Path(window_path).read_text())
    out = Path(out_dir)
    svg_plot(medians, records, out / "backend.svg")
    table, verdicts = backend_tables(medians, records)
    reps = next((b.get("repetitions") for b in json.loads(Path(backend_path).read_text())["benchmarks"]), "?")
    md = ["# Benchmark results", "",
          "Written by `bench/run.sh`; do not edit by hand. The machine is shared and noisy: every "
          "figure is a median, and the verdicts use CPU time (the work the command does), with wall "
          "time beside it.", "", "## Machine", "", "```",
          Path(machine_path).read_text().rstrip(), "```", "",
          "## Backend, in process", "",
          "Fixtures from `bench/fixture.cc`: decade (×1) = 50 properties, 60 tenants (55 active), "
          "6,000 payments over ten years, 500 charges, 200 chat turns; ×N multiplies every list. "
          "Each command runs as the window runs it: the page's request through the dispatcher, "
          "down to the reply text the window sends to a page that holds the previous view (the "
          "changes only). \"No flush\" saves through the real file system "
          "without fsync. Cells: median wall / median CPU time in ms, "
          f"{reps} repetitions each.", "", *table, "",
          *reply_sizes(), "![backend times against record count](backend.svg)", "",
          "## Targets", ""]
    for label, what, ok in verdicts:
        md.append(f"- {label}: {what} — {'met' if ok else '**missed**'}")
    md += ["", "## Bank statements", "", *statements_section(statements_path), ""]
    md += ["", "## Window", "", *window_section(window), ""]
    (out / "RESULTS.md").write_text("\n".join(md))


if __name__ == "__main__":
    main()
