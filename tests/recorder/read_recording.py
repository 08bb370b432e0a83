import sys, h5py, numpy as np
with h5py.File(sys.argv[1], "r", swmr=True) as f:        # swmr: also while it is being written
    data = f["entry/data"]
    counts, wavelength = data["counts"], data["wavelength"][:]
    n, pixels = counts.shape
    print(f"{n} spectra of {pixels} pixels, {wavelength[0]:.2f} to {wavelength[-1]:.2f} nm, "
          f"{f['entry'].attrs['spectra_not_stored']} not stored")
    last = counts[n - 1].astype(np.float64)             # uint16 or float64, as recorded
    flags = data["saturated"][n - 1]                    # the library's flag bytes
    print(f"spectrum {data['sequence'][n - 1]}: sum {last.sum():.0f}, {np.count_nonzero(flags)} saturated, "
          f"time stamp {data['timestamp'][n - 1]} x 10 us")
