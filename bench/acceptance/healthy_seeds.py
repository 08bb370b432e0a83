#!/usr/bin/python3
"""A healthy simulated device through the whole acceptance test with many noise seeds: how many
runs pass, per detector, and which checks the others failed.

    /usr/bin/python3 bench/acceptance/healthy_seeds.py build-asan/cli/mx7730-cli [RUNS [FIRST_SEED [JOBS]]]

Runs `mx7730-cli accept SERIAL --json` on the simulated board at time scale 0.01, once per seed
(MX7730_SIM_SEED = FIRST_SEED .. FIRST_SEED + RUNS - 1, default 1 .. 1000) for a 3648-pixel and a
2048-pixel device, JOBS runs at a time (default 2), each with a state folder and a report folder
of its own. Prints a line per run that did not pass (seed, verdict, failing checks with their
headline figure) and then the count of passes per detector; exits with 1 when a run did not pass.
"""
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

DEVICES = {"3648 pixels": "2301001U1:5:3648", "2048 pixels": "2301002U2:10:2048"}


def run(cli, device, seed, scratch):
    serial = device.split(":")[0]
    folder = os.path.join(scratch, f"{serial}-{seed}")
    env = dict(os.environ)
    env.update({
        "MX7730_SIM_STATE_DIR": os.path.join(folder, "state"),
        "MX7730_SIM_DEVICES": device,
        "MX7730_SIM_PORT": "usb",
        "MX7730_SIM_SEED": str(seed),
        "MX7730_SIM_TIME_SCALE": "0.01",
        "XDG_DATA_HOME": os.path.join(folder, "data"),
    })
    for name in ("MX7730_SIM_FAULTS", "MX7730_SIM_DEFECTS"):
        env.pop(name, None)
    result = subprocess.run([cli, "accept", serial, "--report", os.path.join(folder, "report"), "--json",
                             "--database", os.path.join(folder, "results.sqlite")],
                            env=env, capture_output=True, text=True, timeout=600)
    try:
        report = json.loads(result.stdout)
    except json.JSONDecodeError:
        return seed, "error", [result.stderr.strip()[-300:]]
    failing = []
    for check in report.get("checks", []):
        if check.get("verdict") != "pass":
            failing.append(f"{check.get('id')} {check.get('verdict')}: {check.get('figure')} {check.get('value')} "
                           f"(limit {check.get('limit')}) {check.get('note', '')}".strip())
    subprocess.run(["rm", "-rf", folder])
    return seed, report.get("verdict"), failing


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    cli = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    first = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    passes = {}
    with tempfile.TemporaryDirectory(prefix="mx7730-seeds-") as scratch, ThreadPoolExecutor(jobs) as pool:
        for name, device in DEVICES.items():
            passes[name] = 0
            outcomes = pool.map(lambda seed: run(cli, device, seed, scratch), range(first, first + runs))
            for seed, verdict, failing in outcomes:
                if verdict == "pass":
                    passes[name] += 1
                else:
                    print(f"{name} seed {seed}: {verdict}; " + "; ".join(failing), flush=True)
    for name in DEVICES:
        print(f"{name}: {passes[name]} of {runs} runs pass (seeds {first} to {first + runs - 1})")
    return 0 if all(count == runs for count in passes.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
