// HDF5 identifiers that close themselves, and HDF5's error printing silenced: the recorder and the
// reader report failures in their own words.
#pragma once

#include <hdf5.h>

#include <utility>

class Hdf5Handle {
public:
    Hdf5Handle() = default;
    explicit Hdf5Handle(hid_t id) : m_id(id) {}
    ~Hdf5Handle() { reset(); }
    Hdf5Handle(Hdf5Handle &&other) noexcept : m_id(std::exchange(other.m_id, H5I_INVALID_HID)) {}
    Hdf5Handle &operator=(Hdf5Handle &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_id = std::exchange(other.m_id, H5I_INVALID_HID);
        }
        return *this;
    }
    Hdf5Handle(const Hdf5Handle &) = delete;
    Hdf5Handle &operator=(const Hdf5Handle &) = delete;

    hid_t get() const { return m_id; }
    bool valid() const { return m_id >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives the identifier up without closing it.
    hid_t release() { return std::exchange(m_id, H5I_INVALID_HID); }
    // Closes now; false when HDF5 could not (a file whose last write failed).
    bool reset()
    {
        bool closed = true;
        if (m_id >= 0 && H5Iis_valid(m_id) > 0)
            closed = H5Idec_ref(m_id) >= 0;
        m_id = H5I_INVALID_HID;
        return closed;
    }

private:
    hid_t m_id = H5I_INVALID_HID;
};

// Turns HDF5's own error printing off for the calling thread (HDF5 keeps it per thread), once.
void silenceHdf5Errors();
