"""How a peer written in python times itself for the benchmark harness
(Harness.h): the run's last arguments say how.

    run(call, [mode, clock, warm_up, warm_calls, warm_seconds])

mode cold prints the seconds of the first call; warm, the median of
warm_calls calls or more (as many as warm_seconds take, at most 1000) after
warm_up calls. clock is wall or cpu (the process's processor time).
"""
import statistics
import time


def run(call, arguments):
    mode, clock, warm_up, warm_calls, warm_seconds = arguments
    now = time.process_time if clock == "cpu" else time.perf_counter

    def timed():
        start = now()
        call()
        return now() - start

    if mode == "cold":
        print("%.9f" % timed())
        return
    for _ in range(int(warm_up)):
        call()
    times = []
    while len(times) < int(warm_calls) or (sum(times) < float(warm_seconds) and len(times) < 1000):
        times.append(timed())
    print("%.9f" % statistics.median(times))
