"""How a peer written in python times itself for the benchmark harness
(Harness.h): the run's last arguments say how.

    run(call, [mode, clock, warm_up, warm_calls, warm_seconds])

mode cold prints the seconds of the first call; warm, the median of
warm_calls calls or more (as many as warm_seconds of the wall clock take, at
most 1000) after warm_up calls. Each on both clocks, the process's processor
time (user and system) and the wall clock, as "cpu=S wall=S"; clock names
the clock that judges, and changes nothing here.
"""
import statistics
import time


def run(call, arguments):
    mode, _clock, warm_up, warm_calls, warm_seconds = arguments

    def timed():
        cpu, wall = time.process_time(), time.perf_counter()
        call()
        return time.process_time() - cpu, time.perf_counter() - wall

    if mode == "cold":
        cpu, wall = timed()
    else:
        for _ in range(int(warm_up)):
            call()
        cpus, walls = [], []
        while len(cpus) < int(warm_calls) or (sum(walls) < float(warm_seconds) and len(cpus) < 1000):
            cpu, wall = timed()
            cpus.append(cpu)
            walls.append(wall)
        cpu, wall = statistics.median(cpus), statistics.median(walls)
    print("cpu=%.9f wall=%.9f" % (cpu, wall))
