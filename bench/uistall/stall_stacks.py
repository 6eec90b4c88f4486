#!/usr/bin/env python3
"""What the UI thread did in the benchmark's longest gaps.

Reads the gaps uistall_bench prints (stderr: "gap <ms> ... monotonic <from> - <to>")
and the text of a perf profile of the UI thread stamped with the same clock,
and prints for each gap the stacks it ran in (cpu-clock samples) and the
stacks it waited in (sched_switch away, counted until its next event).

    QT_QPA_PLATFORM=offscreen build/bench/uistall/uistall_bench 2>/tmp/gaps.txt &
    perf record -k CLOCK_MONOTONIC -t $! -F 2000 -e cpu-clock -e sched:sched_switch \\
        --call-graph dwarf,16384 -o /tmp/ui.data
    perf script -i /tmp/ui.data -F tid,time,event,trace,ip,sym,dso > /tmp/ui.txt
    bench/uistall/stall_stacks.py /tmp/gaps.txt /tmp/ui.txt [depth] [/tmp/wake.txt]

The benchmark's main thread is its UI thread, so its thread id is the process's.
Who ended a wait shows with the text of a second profile of every processor:
the wake-ups of the UI thread, with the stacks of the threads that woke it:
    perf record -k CLOCK_MONOTONIC -a -e sched:sched_wakeup --filter "pid == $PID" \\
        --call-graph dwarf,16384 -o /tmp/wake.data
    perf script -i /tmp/wake.data -F comm,tid,time,event,ip,sym,dso > /tmp/wake.txt
A gap the UI thread spent ready to run but waiting (state R, or a wait whose
wake-up came on time) is the processors' being held by other tasks: the bench
runs pinned to two processors, with its own workers beside the UI thread.
Which tasks held them, and for how long in each gap, shows with the text of a
third profile of the scheduler on those processors (give "-" for the wake-ups
to leave them out):
    perf record -k CLOCK_MONOTONIC -C 6,7 -e sched:sched_switch -o /tmp/cpus.data
    perf script -i /tmp/cpus.data -F cpu,time,trace > /tmp/cpus.txt
    bench/uistall/stall_stacks.py /tmp/gaps.txt /tmp/ui.txt 10 - /tmp/cpus.txt
A task's priority shows beside it (120 is nice 0; a SCHED_IDLE task shows 120 too).
"""
import collections
import re
import sys

SWITCH = re.compile(r"\[(\d+)\]\s+([\d.]+):.*==> next_comm=(.*?) next_pid=(\d+) next_prio=(\d+)")
GAP = re.compile(r"gap\s+([\d.]+) ms \(running\s+([\d.]+)\)\s+(.*?)\s+monotonic ([\d.]+) - ([\d.]+)")
HEAD = re.compile(r"^\s*(?:(.+?)\s+)?(\d+)\s+([\d.]+):\s+(?:\d+\s+)?([\w:-]+):(.*)$")
# Frames that say nothing about who waited.
DULL = re.compile(r"^(\[unknown\]|__libc_start|_start|main$|QCoreApplication::exec|QEventLoop::exec|"
                  r"QApplication::notify|QCoreApplication::notifyInternal|QObject::event|"
                  r"QCoreApplicationPrivate::sendPostedEvents|doActivate|QMetaObject::activate|"
                  r"QTimerInfoList::activateTimers|timerSourceDispatch|g_main_context_|QEventDispatcherGlib|"
                  r"QtPrivate::QSlotObjectBase::call|QtPrivate::QCallableObject|QApplicationPrivate::notify_helper|"
                  r"std::__invoke|std::_Function_handler|std::function|benchmark::|BM_|__GI___clone|start_thread)")


def read_gaps(path):
    gaps = []
    with open(path, errors="replace") as f:
        for line in f:
            m = GAP.search(line)
            if m:
                gaps.append((float(m.group(1)), float(m.group(2)), m.group(3), float(m.group(4)), float(m.group(5))))
    return gaps


def read_events(path):
    """(time, event, trace, [frames]) of the profile, in time order."""
    events, cur = [], None
    with open(path, errors="replace") as f:
        for line in f:
            if not line.strip():
                if cur:
                    events.append(cur)
                cur = None
                continue
            m = HEAD.match(line)
            if m and not line.startswith(("\t", " " * 8)):
                if cur:
                    events.append(cur)
                cur = (float(m.group(3)), m.group(4), m.group(5).strip() + " by " + (m.group(1) or "") + " " + m.group(2), [])
                continue
            if cur is not None:
                parts = line.strip().split(None, 1)
                if len(parts) == 2:
                    sym = parts[1].rsplit(" (", 1)
                    dso = sym[1].rstrip(")").rsplit("/", 1)[-1] if len(sym) == 2 else ""
                    name = re.sub(r"\+0x[0-9a-f]+$", "", sym[0])
                    cur[3].append((name, dso))
    if cur:
        events.append(cur)
    events.sort(key=lambda e: e[0])
    return events


def read_switches(path):
    """Per processor, the (time, task running from then on) of each switch, in time order."""
    switches = collections.defaultdict(list)
    with open(path, errors="replace") as f:
        for line in f:
            m = SWITCH.search(line)
            if m:
                switches[int(m.group(1))].append((float(m.group(2)), f"{m.group(3)}/{m.group(4)} prio {m.group(5)}"))
    for events in switches.values():
        events.sort()
    return switches


def holders(switches, t0, t1):
    """Milliseconds each task ran on each processor between t0 and t1."""
    import bisect
    held = {}
    for cpu, events in sorted(switches.items()):
        times = [e[0] for e in events]
        i = max(0, bisect.bisect_right(times, t0) - 1)
        ran = collections.Counter()
        while i < len(events) and events[i][0] < t1:
            start, end = max(events[i][0], t0), min(events[i + 1][0] if i + 1 < len(events) else t1, t1)
            if end > start and events[i][0] <= t1:
                ran[events[i][1]] += (end - start) * 1000
            i += 1
        held[cpu] = ran
    return held


def digest(frames, depth):
    kernel = [n for n, d in frames if d.startswith("[kernel")][:3]
    user = [n for n, d in frames if not d.startswith("[kernel") and not DULL.match(n)][:depth]
    return " <- ".join(user) + (("   [kernel: " + " <- ".join(kernel) + "]") if kernel else "")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    depth = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    gaps = read_gaps(sys.argv[1])
    events = read_events(sys.argv[2])
    times = [e[0] for e in events]
    wakes = read_events(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[4] != "-" else []
    wake_times = [e[0] for e in wakes]
    switches = read_switches(sys.argv[5]) if len(sys.argv) > 5 else {}
    import bisect
    for ms, busy, phase, t0, t1 in sorted(gaps, reverse=True):
        print(f"== gap {ms:.1f} ms (running {busy:.1f}) in {phase} at {t0:.6f}")
        i = bisect.bisect_left(times, t0)
        ran, waited = collections.Counter(), collections.Counter()
        states = {}
        while i < len(events) and events[i][0] <= t1:
            t, ev, trace, frames = events[i]
            end = events[i + 1][0] if i + 1 < len(events) else t1
            key = digest(frames, depth)
            if ev.startswith("sched:sched_switch"):
                w = (min(end, t1) - t) * 1000
                st = re.search(r"prev_state=(\S+)", trace)
                j = bisect.bisect_left(wake_times, t)
                if wakes and j < len(wakes) and wakes[j][0] <= end and w >= 2:
                    by = re.search(r" by (.*)$", wakes[j][2])
                    key += "\n            woken by " + (by.group(1) if by else "?") + ": " + digest(wakes[j][3], depth)
                waited[key] += w
                states[key] = st.group(1) if st else "?"
            else:
                ran[key] += 1
            i += 1
        total = sum(ran.values())
        for key, n in ran.most_common(6):
            print(f"   ran    {n:4d} samples ({100.0 * n / max(total, 1):4.0f}%)  {key}")
        for key, w in waited.most_common(6):
            if w >= 0.5:
                print(f"   waited {w:6.1f} ms  state {states.get(key, '?'):3s} {key}")
        for cpu, ran in holders(switches, t0, t1).items():
            tasks = ", ".join(f"{task} {w:.1f}" for task, w in ran.most_common(5) if w >= 0.1)
            print(f"   processor {cpu} held by: {tasks} (ms)")


if __name__ == "__main__":
    main()
