#!/usr/bin/env bash
# Runs every benchmark and prints one table: measure, value, floor, ratio,
# target, met. Usage: bench/run-all.sh [build dir, default build]. The
# benchmarks are built with the project; CI builds them but does not run this.
# Runs take several minutes; a shared machine makes every figure noisier, so
# each ratio is taken from runs paired with their floor.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
BENCH="$BUILD_DIR/bench"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
export QT_QPA_PLATFORM=offscreen

run() { # name, then the command line
    runAs "$1" "$@"
}
runAs() { # the name its output is kept under, the program's name, then its command line
    local as=$1 name=$2
    shift 2
    if [[ ! -x "$BENCH/$name" ]]; then
        echo "missing: $BENCH/$name (build the project first)" >&2
        return
    fi
    echo "running ${TASKSET:+$TASKSET }$name $* ..." >&2
    ${TASKSET:-} "$BENCH/$name" "$@" >"$OUT/$as.txt" 2>"$OUT/$as.err" || echo "$name failed (see its output)" >&2
}
gbench() { # Google Benchmark programs: medians of 5 repetitions as JSON
    local name=$1
    shift
    run "$name" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json "$@"
}
cores=$(nproc)

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
# Start-up on two cores (a small till) and on every core of this machine.
if command -v taskset >/dev/null; then
    TASKSET="taskset -c 0,1" runAs bench_startup_2cores bench_startup --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=json
fi
gbench bench_startup
gbench bench_catalogue --benchmark_filter='AddNewItem|LoadAtStart'
run bench_checkout
run bench_portal
run bench_send_fattura
gbench bench_daily_close
gbench bench_sale --benchmark_filter='Rendered'
gbench bench_receipt_list
run bench_day
run bench_queue_walk
run bench_clients
# The same screens over 1,000 clients: what the screens cost whatever the registry holds.
runAs bench_clients_floor bench_clients 1000

python3 - "$OUT" "$cores" <<'PY'
import json, os, re, sys
out, cores = sys.argv[1], sys.argv[2]
rows = []

def text(name):
    p = os.path.join(out, name + ".txt")
    return open(p, encoding="utf-8", errors="replace").read() if os.path.exists(p) else ""

def medians(name):
    try:
        data = json.loads(text(name))
    except ValueError:
        return {}
    return {b["run_name"]: b for b in data.get("benchmarks", []) if b.get("aggregate_name") == "median"}

def ms(b, clock="real_time"):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b[clock] * scale

def row(measure, value, floor, ratio, target, met, unit="ms"):
    fmt = lambda v: "-" if v is None else (f"{v:.3f} {unit}" if isinstance(v, float) else str(v))
    rows.append((measure, fmt(value), fmt(floor), "-" if ratio is None else f"{ratio:.3f}", target,
                 "-" if met is None else ("yes" if met else "NO")))

def number(pattern, name):
    m = re.search(pattern, text(name))
    return [float(g) for g in m.groups()] if m else None

def startup(name, label, memory):
    m = medians(name)
    s = m.get("BM_StartupRatio/iterations:5/manual_time")
    if s:
        row(f"start-up to first frame vs bare Material window, {label}", s["home_ms"], s["material_ms"],
            s["ratio_material"], "<= 1.2x", s["ratio_material"] <= 1.2)
        row(f"start-up CPU time to first frame vs bare Material window, {label}", s["home_cpu_ms"],
            s["material_cpu_ms"], s["cpu_ratio_material"], "<= 1.2x", s["cpu_ratio_material"] <= 1.2)
        row(f"start-up vs bare QQuickWindow, {label} (for reference)", s["home_ms"], s["bare_ms"], s["ratio"], "-",
            None)
        if memory:
            row("idle memory vs bare Material window", s["home_rss_mb"], s["material_rss_mb"], s["rss_ratio"],
                "<= 1.15x", s["rss_ratio"] <= 1.15, "MB")
            row("memory at the first frame vs bare Material window (for reference)", s["home_first_frame_rss_mb"],
                s["material_first_frame_rss_mb"], s["home_first_frame_rss_mb"] / s["material_first_frame_rss_mb"],
                "-", None, "MB")
    s = m.get("BM_StartupLargeCatalogue/50000/iterations:5/manual_time")
    if s:
        row(f"start-up with 50,000 items vs bare Material window, {label}", s["home_ms"], s["material_ms"],
            s["ratio_material"], "<= 1.3x", s["ratio_material"] <= 1.3)
        if memory:
            row("idle memory with 50,000 items vs bare Material window (for reference)", s["home_rss_mb"],
                s["material_rss_mb"], s["rss_ratio"], "-", None, "MB")

startup("bench_startup_2cores", "2 cores", False)
startup("bench_startup", f"{cores} cores", True)
c = medians("bench_catalogue")
b = c.get("BM_AddNewItemWithSave")
if b:
    # The benchmark thread's CPU time is the UI thread's (the commit runs on
    # the store's helper thread).
    row("add item with save, 20,000 items (UI-thread CPU)", ms(b, "cpu_time"), None, None, "<= 10 ms",
        ms(b, "cpu_time") <= 10)
    row("add item with save, 20,000 items (wall, for reference)", ms(b), None, None, "-", None)
b = c.get("BM_AddNewItemUntilDurable/real_time")
if b:
    row("add item until on disk, 20,000 items", ms(b), None, None, "<= 100 ms", ms(b) <= 100)
b = c.get("BM_LoadAtStart")
if b:
    row("catalogue load, 20,000 items", ms(b), None, None, "<= 50 ms", ms(b) <= 50)
v = number(r"median checkout ([\d.]+) ms, median floor ([\d.]+) ms.*paired ratios ([\d.]+)", "bench_checkout")
if v:
    row("Scontrino to receipt at the printer vs portal floor", v[0], v[1], v[2], "<= 1.2x", v[2] <= 1.2)
v = number(r"median sendDC ([\d.]+) ms, median floor ([\d.]+) ms.*paired ratios ([\d.]+)", "bench_portal")
if v:
    row("sendDC vs bare client", v[0], v[1], v[2], "<= 1.1x", v[2] <= 1.1)
v = number(r"median sendFattura ([\d.]+) ms, median durable floor ([\d.]+) ms.*paired ratios to the durable floor ([\d.]+)",
           "bench_send_fattura")
if v:
    row("invoice send vs bare client plus two durable commits", v[0], v[1], v[2], "<= 1.1x", v[2] <= 1.1)
v = number(r"median sendFattura ([\d.]+) ms, median floor ([\d.]+) ms.*paired ratios ([\d.]+)", "bench_send_fattura")
if v:
    row("invoice send vs bare client (for reference)", v[0], v[1], v[2], "-", None)
v = number(r"commits on the store per send: median ([\d.]+)", "bench_send_fattura")
if v:
    row("invoice send: durable commits on the store (the floor makes 2)", v[0], 2.0, v[0] / 2, "-", None, "")
b = medians("bench_daily_close").get("BM_DailyCloseStoreSteps")
if b:
    row("daily close, store steps", ms(b), None, None, "<= 16 ms", ms(b) <= 16)
sale = medians("bench_sale")
def pair(name, big, small, target, limit):
    b, f = sale.get(f"{name}/{big}/iterations:200"), sale.get(f"{name}/{small}/iterations:200")
    if b:
        row(f"{name} at {big} items (floor: {small})", ms(b), ms(f) if f else None,
            ms(b) / ms(f) if f else None, target, None if limit is None else ms(b) <= limit)
pair("BM_RenderedSearchKeystroke", 50000, 0, "<= 8 ms", 8.0)
# The offscreen window renders on the UI thread: its CPU time is the whole
# keystroke's work, without the wait for a core on a busy machine.
b, f = sale.get("BM_RenderedSearchKeystroke/50000/iterations:200"), sale.get("BM_RenderedSearchKeystroke/0/iterations:200")
if b and f:
    row("BM_RenderedSearchKeystroke at 50000 items, UI-thread CPU (floor: 0)", ms(b, "cpu_time"), ms(f, "cpu_time"),
        ms(b, "cpu_time") / ms(f, "cpu_time"), "<= 8 ms", ms(b, "cpu_time") <= 8.0)
pair("BM_RenderedScan", 50000, 1, "<= 16 ms", 16.0)
pair("BM_RenderedFrame", 50000, 0, "<= 16 ms", 16.0)
r = medians("bench_receipt_list")
for name, target, limit in (("BM_AnswerToListShown/5000/iterations:20", "<= 100 ms", 100),
                            ("BM_ScrollFrame/5000/iterations:200", "<= 16 ms", 16)):
    if name in r:
        row(f"receipt list: {name.split('/')[0][3:]}", ms(r[name]), None, None, target, ms(r[name]) <= limit)
v = number(r"median ([\d.]+) ms, p99 ([\d.]+) ms, p99/median ([\d.]+)", "bench_day")
if v:
    row("a day of sales: p99 vs median checkout", v[1], v[0], v[2], "<= 2x", v[2] <= 2)
v = number(r"growth ([-\d.]+) MB", "bench_day")
if v:
    row("a day of sales: resident memory growth after warm-up", v[0], None, None, "< 5 MB", v[0] < 5, "MB")
v = number(r"preference file: ([\d.]+) KB", "bench_day")
if v:
    row("a day of sales: preference file size", v[0], None, None, "-", None, "KB")
v = number(r"walk of 5000: per receipt ([\d.]+)x its floor.*?([\d.]+)x the walk of 50; memory growth ([-\d.]+) MB.*?"
           r"longest UI stall ([\d.]+) ms.*?Salva ([\d.]+) ms at 5000, ([\d.]+) ms at 50", "bench_queue_walk")
if v:
    row("Invia tutti, 5,000 queued: per receipt vs a sale plus the pause", None, None, v[0], "<= 1.2x", v[0] <= 1.2)
    row("Invia tutti, per receipt: 5,000 queued vs 50", None, None, v[1], "-", None)
    row("Invia tutti, 5,000 queued: memory growth", v[2], None, None, "<= 50 MB", v[2] <= 50, "MB")
    row("Invia tutti, 5,000 queued: longest UI-thread stall", v[3], None, None, "<= 100 ms", v[3] <= 100)
    row("Salva, 5,000 queued (floor: 50 queued)", v[4], v[5], v[4] / v[5] if v[5] else None, "-", None)
summary = r"summary: longest UI work ([\d.]+) ms, longest frame ([\d.]+) ms, picker open ([\d.]+)x the file over idle"
v, fl = number(summary, "bench_clients"), number(summary, "bench_clients_floor")
m, mf = (number(r"picker open [\d.]+ MB \(\+([-\d.]+) MB", n) for n in ("bench_clients", "bench_clients_floor"))
size = number(r"file ([\d.]+) MB", "bench_clients")
if v:
    row("100,000 clients: longest UI-thread work, picker and registry (floor: 1,000)", v[0], fl[0] if fl else None,
        v[0] / fl[0] if fl and fl[0] else None, "<= 16 ms", v[0] <= 16)
    row("100,000 clients: longest frame, picker and registry (floor: 1,000)", v[1], fl[1] if fl else None,
        v[1] / fl[1] if fl and fl[1] else None, "-", None)
    row("100,000 clients: picker open over idle, times the file", v[2], None, None, "-", None, "x")
if m and mf and size:
    extra = (m[0] - mf[0]) / size[0]
    row("100,000 clients: picker open over idle less the 1,000 floor, times the file", extra, None, None, "<= 2x",
        extra <= 2, "x")
v = number(r"whole list at once \(\"c\", the old way\): ([\d.]+) ms", "bench_clients")
if v:
    row("100,000 clients: a broad search in one step (the old way, reference)", v[0], None, None, "-", None)
v = number(r"picker copy \(the old way\): ([\d.]+) ms", "bench_clients")
if v:
    row("100,000 clients: a copy of the clients (the old picker's, reference)", v[0], None, None, "-", None)

head = ("measure", "value", "floor", "ratio", "target", "met")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
print(line(head))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(line(r))
PY
# The figures say little without the load they were taken under.
echo "load average (1, 5, 15 min): $load_start at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end; $cores cores"
for f in "$OUT"/*.err; do
    if grep -q "DelegateModel::cancel" "$f" 2>/dev/null; then
        echo "warning: $(basename "$f" .err) printed DelegateModel::cancel" >&2
    fi
done
