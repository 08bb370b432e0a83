#!/usr/bin/python3
"""The README's "From Python" session, drawn: PYTHONPATH=build/python /usr/bin/python3
docs/python/session_picture.py docs/python-session.png (on the simulated library)."""
import os
import sys
import tempfile

os.environ.setdefault("MX7730_SIM_STATE_DIR", tempfile.mkdtemp(prefix="mx7730-picture-"))
os.environ.setdefault("MX7730_SIM_SEED", "3")

import matplotlib  # noqa: E402
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import mx7730  # noqa: E402

with mx7730.Spectrometer.from_first_available() as spec:
    spec.integration_time_ms = 20
    spec.averages = 4
    nm = spec.wavelengths()
    dark = spec.dark(10, shutter_output=9)
    reference = spec.reference(10)
    spectra = spec.measure(20)
    counts = spectra.counts.mean(axis=0)

# A sample that takes away part of the light over a band round 600 nm.
band = 0.6 * np.exp(-0.5 * ((nm - 600) / 25) ** 2)
sample = dark + (counts - dark) * 10 ** -band
absorbance = mx7730.absorbance(sample, dark, reference)

figure, (top, bottom) = plt.subplots(2, 1, figsize=(8, 6), sharex=True, constrained_layout=True)
top.plot(nm, counts, lw=0.8, label="mean of 20 spectra")
top.plot(nm, dark, lw=0.8, label="dark (shutter closed)")
top.set_ylabel("counts")
top.legend()
bottom.plot(nm, absorbance, lw=0.8, color="tab:green")
bottom.set_ylim(-0.1, 0.8)
bottom.set_xlabel("wavelength (nm)")
bottom.set_ylabel("absorbance")
top.set_title(f"{spec.serial_number}, {spec.detector[0]}, 20 ms, 4 averages")
figure.savefig(sys.argv[1] if len(sys.argv) > 1 else "python-session.png", dpi=80)
