#!/usr/bin/python3
"""What mx7730's measure() adds per spectrum to the core's own run.

    PYTHONPATH=build/python MX7730_SIM_TIME_SCALE=0.027 \\
        /usr/bin/python3 bench/python/measure_cost.py build/bench/python/bench_core_run [SPECTRA]

Both sides measure SPECTRA spectra of 3648 pixels at the shortest integration time on the
simulated library, in a state folder of their own, three rounds each; the medians of the process
CPU time per spectrum are compared, the buffer's allocation included. The core's run keeps
nothing of a spectrum ("core"), or copies each into a buffer sized before the run ("kept"), which
is what the module's measure() does before it hands that buffer to numpy.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

os.environ["MX7730_SIM_STATE_DIR"] = tempfile.mkdtemp(prefix="mx7730-bench-")
import mx7730  # noqa: E402

ROUNDS = 3


def core_round(program, spectra, *mode):
    out = subprocess.run([program, str(spectra), *mode], check=True, capture_output=True, text=True).stdout.split()
    fetched, wall, cpu, missing = int(out[0]), float(out[1]), float(out[2]), int(out[3])
    return fetched, wall, cpu, missing


def module_round(spectra):
    with mx7730.Spectrometer("2301001U1") as device:
        device.integration_time_ms = 0.01
        measured = None
        wall, cpu = time.monotonic(), time.process_time()
        try:
            measured = device.measure(spectra)
            fetched, missing = len(measured), 0
        except mx7730.NoSpectrum as error:  # a machine too busy to keep up: counted, not hidden
            fetched, missing = spectra, int(str(error).split()[0])
        wall, cpu = time.monotonic() - wall, time.process_time() - cpu
        # Released after the clocks stop, as the core's run releases its buffer after its own.
        del measured
        return fetched, wall, cpu, missing


def report(name, rounds, spectra):
    cpu = statistics.median(r[2] for r in rounds) / spectra * 1e6
    rate = statistics.median(r[0] / r[1] for r in rounds)
    missing = sum(r[3] for r in rounds)
    print(f"{name:7} {cpu:8.1f} us CPU per spectrum, {rate:8.0f} spectra per second, {missing} missing")
    return cpu


def main():
    program = sys.argv[1]
    spectra = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    print(f"{spectra} spectra of 3648 pixels, time scale {os.environ.get('MX7730_SIM_TIME_SCALE', '1')}")
    core = report("core", [core_round(program, spectra) for _ in range(ROUNDS)], spectra)
    kept = report("kept", [core_round(program, spectra, "keep") for _ in range(ROUNDS)], spectra)
    module = report("module", [module_round(spectra) for _ in range(ROUNDS)], spectra)
    print(f"added   {module - kept:8.1f} us CPU per spectrum over the kept run, {module - core:.1f} over the bare one")


if __name__ == "__main__":
    main()
